#include "platform/linux/window/main_window.h"

#include "platform/linux/window/page_scheme.h"
#include "platform/linux/window/window_style.h"

namespace velmora::platform {
namespace {

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

struct MainPolicy {
  std::string siteOrigin;
};

bool main_view_may_load(const MainPolicy& policy, const std::string& url) {
  return starts_with(url, std::string(kPageOrigin) + "/") || url == "about:blank" || url == "about:srcdoc" ||
         (!policy.siteOrigin.empty() && (url == policy.siteOrigin || starts_with(url, policy.siteOrigin + "/")));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // links reach the system browser through open_url only
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && main_view_may_load(*static_cast<const MainPolicy*>(data), uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// The navigation decision cannot tell the top document from a frame, so the site's origin is allowed for both; once
// the top document has left the packaged page anyway, the page is brought back.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && !starts_with(uri, std::string(kPageOrigin) + "/")) webkit_web_view_load_uri(view, kIndexUrl);
}

// The engine's menu (reload, back, inspect) has no place in the launcher; text fields keep theirs.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  return !webkit_hit_test_result_context_is_editable(hit);
}

// A crashed page would leave the window empty; the page keeps no state, so loading it again is safe. A page that
// keeps crashing is not reloaded for ever.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  static int reloads = 0;
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && reloads++ < 3) webkit_web_view_load_uri(view, kIndexUrl);
}

}  // namespace

MainWindow create_main_window(WebKitWebContext* context, WebKitUserContentManager* content,
                              const WindowConfig& config) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "is-controlled-by-automation", config.automation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Under test the page's console errors belong in the test's log.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, config.automation);
  paint_night_background(view);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, "Velmora");
  gtk_window_set_default_size(window, 1280, 780);
  set_minimum_size(window, 1080, 660);
  gtk_window_set_decorated(window, FALSE);
  if (!config.icon.empty()) gtk_window_set_default_icon_from_file(config.icon.c_str(), nullptr);
  paint_night_background(window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), new MainPolicy{config.siteOrigin},
                        [](gpointer data, GClosure*) { delete static_cast<MainPolicy*>(data); }, GConnectFlags{});
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  // window.close() and WebDriver's quit end in this signal.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  return {window, view};
}

void load_main_page(const MainWindow& main) {
  webkit_web_view_load_uri(main.view, kIndexUrl);
  gtk_widget_show_all(GTK_WIDGET(main.window));
  gtk_widget_grab_focus(GTK_WIDGET(main.view));
}

}  // namespace velmora::platform
