#include "platform/linux/window/outside_window.h"

#include <fmt/format.h>

#include <chrono>

#include "base/log.h"

#include "platform/linux/window/load_refusal.h"
#include "platform/linux/window/opener.h"
#include "platform/linux/window/restart_budget.h"
#include "platform/linux/window/web_context.h"
#include "platform/linux/window/window_style.h"

namespace velmora::platform {
namespace {

// One gesture of the user's hands at most one address to the browser. The engine marks as "user gesture" every
// navigation a page starts while handling a click, and for about a second after it (timers started there), so a
// page could turn one click into a burst; a fresh press or key in the window is a new gesture at once.
constexpr gint64 kGestureSpan = G_USEC_PER_SEC;

struct OutsideState {
  std::function<NavigationChoice(const std::string&)> decideNavigation;
  std::function<void()> destroyed;
  WebKitWebView* view;
  GtkWindow* window;
  std::string title;
  bool freshInput = false;
  gint64 lastHandOver = 0;
  RestartBudget restarts{3, std::chrono::seconds(60)};

  bool may_hand_over(WebKitNavigationAction* action) {
    if (!webkit_navigation_action_is_user_gesture(action)) return false;
    // A form's POST cannot be carried over to the browser; nothing is sent rather than something else.
    const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
    if (method && g_ascii_strcasecmp(method, "GET") != 0) return false;
    const gint64 now = g_get_monotonic_time();
    if (!freshInput && lastHandOver != 0 && now - lastHandOver < kGestureSpan) return false;
    freshInput = false;
    lastHandOver = now;
    return true;
  }
};

gboolean on_input(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<OutsideState*>(data)->freshInput = true;
  return FALSE;
}

// What the window does with a navigation its page attempts; true when the engine may go on with it. One meant for a
// new window opens in this one: the window has no tabs and makes no further windows.
bool follow_navigation(OutsideState& state, WebKitNavigationAction* action, bool newWindow) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  const NavigationChoice choice = state.decideNavigation ? state.decideNavigation(url) : NavigationChoice::allow;
  if (choice == NavigationChoice::handToBrowser && state.may_hand_over(action)) {
    (void)open_with_desktop(url);  // the window stays; a browser that cannot be started changes nothing here
  }
  if (choice != NavigationChoice::allow) return false;
  if (!newWindow) return true;
  webkit_web_view_load_uri(state.view, url.c_str());
  return false;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  bool allowed = false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // What the window cannot show in place would become a download.
    allowed = shown_in_place(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  } else {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    allowed = follow_navigation(*static_cast<OutsideState*>(data), action,
                                type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  }
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// window.open reaches the window here, not as a navigation decision (the engine blocks it outright unless the
// player's own click or key started it). It is judged like a link meant for a new window; no window is made.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  (void)follow_navigation(*static_cast<OutsideState*>(data), action, true);
  return nullptr;
}

// A dead web process leaves the window white: it loads again, as often as the main view may; past that it closes,
// and the next request for it builds a fresh one.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* state = static_cast<OutsideState*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const std::string cause =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
          ? fmt::format("страница окна «{}» превысила предел памяти {} МиБ, процесс завершён", state->title,
                        page_memory_limit())
          : fmt::format("процесс страницы окна «{}» упал", state->title);
  if (state->restarts.spend(RestartBudget::Clock::now())) {
    log_error(LogArea::window, cause + "; страница загружается заново");
    webkit_web_view_reload(view);
  } else {
    log_error(LogArea::window, cause + "; третий перезапуск за минуту уже был, окно закрыто");
    // Not from inside the view's own signal: the window goes once the signal is over.
    g_idle_add(
        +[](gpointer window) {
          gtk_widget_destroy(GTK_WIDGET(window));
          g_object_unref(window);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(state->window));
  }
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
  refuse_speculative_connections(view);
  paint_night_background(view);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, wanted.title.c_str());
  gtk_window_set_default_size(window, wanted.width, wanted.height);
  set_minimum_size(window, wanted.minWidth, wanted.minHeight);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  auto* state = new OutsideState{wanted.decideNavigation, std::move(destroyed), view, window, wanted.title};
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
  g_signal_connect(view, "create", G_CALLBACK(on_create), state);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_input), state);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_input), state);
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
