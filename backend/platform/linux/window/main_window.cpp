#include "platform/linux/window/main_window.h"

#include "platform/linux/window/main_view_guard.h"
#include "platform/linux/window/placement.h"
#include "platform/linux/window/web_context.h"
#include "platform/linux/window/window_style.h"

namespace velmora::platform {
namespace {

// The engine's menu (reload, back, inspect) has no place in the launcher; text fields keep theirs.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  return !webkit_hit_test_result_context_is_editable(hit);
}

}  // namespace

MainWindow create_main_window(WebKitWebContext* context, WebKitUserContentManager* content,
                              const WindowConfig& config) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "is-controlled-by-automation", config.automation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  refuse_speculative_connections(view);
  // Under test the page's console errors belong in the test's log.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, config.automation);
  paint_night_background(view);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, "Velmora");
  gtk_window_set_decorated(window, FALSE);
  place_main_window(window, config.placementFile);
  if (!config.icon.empty()) gtk_window_set_default_icon_from_file(config.icon.c_str(), nullptr);
  paint_night_background(window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  guard_main_view(window, view, config.siteOrigin);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  // window.close() and WebDriver's quit end in this signal.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  return {window, view};
}

void load_main_page(const MainWindow& main) {
  load_packaged_page(main.view);
  gtk_widget_show_all(GTK_WIDGET(main.window));
  gtk_widget_grab_focus(GTK_WIDGET(main.view));
}

}  // namespace velmora::platform
