#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/linux/window/bridge.h"
#include "platform/linux/window/drag_regions.h"
#include "platform/linux/window/main_window.h"
#include "platform/linux/window/page_scheme.h"
#include "platform/linux/window/window_shell.h"

namespace velmora::platform {

// Owns the web context, the main window and the second windows. Toolkit objects are touched on the main thread
// only; the Shell operations hop there from whichever thread calls them.
class GtkShell final : public WindowShell {
 public:
  explicit GtkShell(WindowConfig config);
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  void run(CommandDispatch dispatch) override;

  void emit(std::string_view event, const Json& payload) override;
  void minimize_main_window() override;
  void restore_main_window() override;
  PickedPath pick_folder(std::string_view title) override;
  PickedPath pick_file(std::string_view title, const FileFilter& filter) override;
  Result<void, std::string> open_outside_window(const OutsideWindow& window) override;
  bool has_window(std::string_view label) override;
  Result<void, std::string> restore_window(std::string_view label) override;
  Result<void, std::string> focus_window(std::string_view label) override;
  Result<void, std::string> open(std::string_view target) override;

 private:
  void page_window_call(std::string_view call);
  PickedPath pick(GtkFileChooserAction action, std::string_view title, std::optional<FileFilter> filter);
  Result<void, std::string> open_window_now(const OutsideWindow& wanted);
  WebKitWebView* automation_browsing_context();
  GtkWindow* find_window(std::string_view label) const;
  void main_window_destroyed();

  WindowConfig config_;
  WebKitWebContext* context_ = nullptr;
  PageRoutes routes_;
  DragRegions dragRegions_;
  std::unique_ptr<Bridge> bridge_;
  MainWindow main_;
  std::map<std::string, GtkWindow*, std::less<>> windows_;
  std::function<WebKitWebView*()> automationContexts_;
  int automationWindows_ = 0;
};

}  // namespace velmora::platform
