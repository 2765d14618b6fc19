#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "platform/linux/window/drag_regions.h"
#include "platform/linux/window/window_shell.h"

namespace velmora::platform {

// What the page may ask besides commands; all run on the main thread.
struct PageRequests {
  std::function<void(std::string_view call)> windowCall;  // "minimize", "toggleMaximize", "close"
  std::function<void(DragRegions)> dragRegions;
  std::string version;
  std::string assetKey;  // part of every asset URL the page interface builds (PageRoutes::assetKey)
};

// The command bridge of the main window. Only the packaged page's top document gets the page interface and the
// bridge world; the handler exists in that world alone, so frames and other windows cannot post to it.
class Bridge {
 public:
  Bridge(WebKitUserContentManager* manager, PageRequests requests);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  void set_dispatch(CommandDispatch dispatch) { dispatch_ = std::move(dispatch); }

  // Main thread only. Events sent before the page has loaded are lost: the page pulls its state first.
  static void emit(WebKitWebView* view, std::string_view event, const Json& payload);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(const std::string& message, CommandAnswer answer);

  PageRequests requests_;
  CommandDispatch dispatch_;
};

}  // namespace velmora::platform
