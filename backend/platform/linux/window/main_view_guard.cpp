#include "platform/linux/window/main_view_guard.h"

#include <chrono>

#include "core/log.h"

#include "platform/linux/window/load_refusal.h"
#include "platform/linux/window/navigation_rules.h"
#include "platform/linux/window/page_error_view.h"
#include "platform/linux/window/page_scheme.h"
#include "platform/linux/window/restart_budget.h"

namespace velmora::platform {
namespace {

constexpr const char* kGuardKey = "velmora-main-view-guard";

struct Guard {
  GtkWindow* window;
  std::string siteOrigin;
  bool pageWanted = false;  // the guard itself is loading the packaged page
  RestartBudget restarts{3, std::chrono::seconds(60)};
};

Guard* guard_of(WebKitWebView* view) { return static_cast<Guard*>(g_object_get_data(G_OBJECT(view), kGuardKey)); }

const char* request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// The packaged page's own navigations never reload it: a load of its address that the guard did not start comes
// from a frame (or a page script) and is refused, and so is any other launcher address.
bool may_navigate(Guard& guard, const std::string& url) {
  if (url == kIndexUrl) {
    const bool wanted = guard.pageWanted;
    guard.pageWanted = false;
    return wanted;
  }
  return frame_may_load(url, guard.siteOrigin);
}

// The navigation decision cannot tell the top document from a frame; the response decision can, so a frame's
// attempt to move the top document to the site is stopped there, before anything of it is shown.
bool may_show(const Guard&, WebKitResponsePolicyDecision* decision) {
  if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    return request_uri(webkit_response_policy_decision_get_request(decision)) == std::string(kIndexUrl);
  }
  return shown_in_place(decision);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  Guard& guard = *guard_of(view);
  bool allowed = false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    allowed = may_navigate(guard, request_uri(webkit_navigation_action_get_request(action)));
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    allowed = may_show(guard, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  // New windows never: links reach the system browser through open_url only.
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void bring_page_back(WebKitWebView* view) {
  Guard& guard = *guard_of(view);
  if (guard.restarts.spend(RestartBudget::Clock::now())) {
    load_packaged_page(view);
    return;
  }
  show_page_error(guard.window, view, [view] {
    guard_of(view)->restarts.reset();
    load_packaged_page(view);
  });
}

// A last line behind the decisions above: whatever top document got through is replaced by the packaged page.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || std::string(uri) != kIndexUrl) bring_page_back(view);
}

// The engine's own error page would replace the packaged page; a refused load simply leaves it as it was.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) { return TRUE; }

// The page keeps no state of its own that a reload would lose (it pulls the app view again at start).
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  log_error(LogArea::window, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "страница упала: превышен предел памяти"
                                                                                : "страница упала, загружается заново");
  bring_page_back(view);
}

}  // namespace

void guard_main_view(GtkWindow* window, WebKitWebView* view, const std::string& siteOrigin) {
  g_object_set_data_full(G_OBJECT(view), kGuardKey, new Guard{window, siteOrigin},
                         [](gpointer data) { delete static_cast<Guard*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
}

void load_packaged_page(WebKitWebView* view) {
  guard_of(view)->pageWanted = true;
  webkit_web_view_load_uri(view, kIndexUrl);
}

}  // namespace velmora::platform
