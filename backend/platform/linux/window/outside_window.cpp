#include "platform/linux/window/outside_window.h"

#include "platform/linux/window/load_refusal.h"
#include "platform/linux/window/window_style.h"

namespace velmora::platform {
namespace {

struct OutsideState {
  std::function<bool(const std::string&)> allowNavigation;
  std::function<void()> destroyed;
  WebKitWebView* view;
};

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // What the window cannot show in place would become a download.
    if (shown_in_place(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  const auto* state = static_cast<const OutsideState*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  const bool allowed = !state->allowNavigation || state->allowNavigation(url);
  if (allowed && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link meant for a new window opens in this one: the window has no tabs and makes no further windows.
    webkit_web_view_load_uri(view, url.c_str());
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

}  // namespace

GtkWindow* create_outside_window(WebKitWebContext* context, const OutsideWindow& wanted, bool automation,
                                 std::function<void()> destroyed) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!wanted.documentStartScript.empty()) {
    WebKitUserScript* script = webkit_user_script_new(wanted.documentStartScript.c_str(),
                                                      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "is-controlled-by-automation", automation, nullptr));
  g_object_unref(content);
  paint_night_background(view);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, wanted.title.c_str());
  gtk_window_set_default_size(window, wanted.width, wanted.height);
  set_minimum_size(window, wanted.minWidth, wanted.minHeight);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  auto* state = new OutsideState{wanted.allowNavigation, std::move(destroyed), view};
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* owned = static_cast<OutsideState*>(data);
                     if (owned->destroyed) owned->destroyed();
                     delete owned;
                   }),
                   state);
  g_object_set_data(G_OBJECT(window), "velmora-view", view);

  webkit_web_view_load_uri(view, wanted.url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window));
  return window;
}

WebKitWebView* outside_window_view(GtkWindow* window) {
  return WEBKIT_WEB_VIEW(g_object_get_data(G_OBJECT(window), "velmora-view"));
}

}  // namespace velmora::platform
