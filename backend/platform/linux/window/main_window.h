#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/linux/window/window_shell.h"

namespace velmora::platform {

inline constexpr const char* kMainLabel = "main";

struct MainWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// The launcher's window: "Velmora", 1280 × 780 (at least 1080 × 660, or the work area when that is smaller) or as
// it was left (placement.h), no system frame (the page draws its own title bar), night background until the page
// paints. The view stays on the packaged page (main_view_guard.h).
// Main thread only; the page is loaded by load_main_page once the scheme answers this view.
MainWindow create_main_window(WebKitWebContext* context, WebKitUserContentManager* content,
                              const WindowConfig& config);

void load_main_page(const MainWindow& main);

}  // namespace velmora::platform
