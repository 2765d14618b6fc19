#include "platform/linux/window/main_view_guard.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "base/log.h"

#include "platform/linux/window/load_refusal.h"
#include "platform/linux/window/navigation_rules.h"
#include "platform/linux/window/page_error_view.h"
#include "platform/linux/window/page_scheme.h"
#include "platform/linux/window/restart_budget.h"

namespace velmora::platform {
namespace {

constexpr const char* kGuardKey = "velmora-main-view-guard";

// A page that has not answered for this long is hung (an endless script, in the page or in a frame sharing its
// process): its process is ended and the page brought back like after a crash.
constexpr gint64 kHungAfter = 5 * G_USEC_PER_SEC;
// Past this the title bar's close button is taken as pressed natively: the page cannot close the window itself.
constexpr gint64 kSilentAfter = G_USEC_PER_SEC;
constexpr guint kWatchIntervalMs = 1000;

struct Guard {
  GtkWindow* window;
  std::string siteOrigin;
  bool pageWanted = false;  // the guard itself is loading the packaged page
  RestartBudget restarts{3, std::chrono::seconds(60)};
  // The engine says so only after input went unanswered; a small script sent every second finds a hang even
  // when the player does nothing. Each is the moment the silence began, or 0.
  gint64 unresponsiveSince = 0;
  gint64 pingSentAt = 0;
  guint pingRound = 0;
  guint watchTimer = 0;

  ~Guard() {
    if (watchTimer) g_source_remove(watchTimer);
  }

  gint64 silent_since() const {
    if (unresponsiveSince && pingSentAt) return std::min(unresponsiveSince, pingSentAt);
    return unresponsiveSince ? unresponsiveSince : pingSentAt;
  }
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
  log_error(LogArea::window, "страница падает снова и снова: показана страница ошибки");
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
  Guard& guard = *guard_of(view);
  guard.unresponsiveSince = 0;
  guard.pingSentAt = 0;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  log_error(LogArea::window, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "страница упала: превышен предел памяти"
                                                                                : "страница упала, загружается заново");
  bring_page_back(view);
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  Guard& guard = *guard_of(view);
  if (webkit_web_view_get_is_web_process_responsive(view)) {
    guard.unresponsiveSince = 0;
  } else if (!guard.unresponsiveSince) {
    guard.unresponsiveSince = g_get_monotonic_time();
  }
}

void on_ping_answered(GObject* source, GAsyncResult* result, gpointer round) {
  auto* view = WEBKIT_WEB_VIEW(source);
  // An error is an answer too (a page between two documents); only silence counts.
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
  if (value) g_object_unref(value);
  Guard* guard = guard_of(view);
  if (guard && guard->pingRound == GPOINTER_TO_UINT(round)) guard->pingSentAt = 0;
}

gboolean watch_page(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  Guard& guard = *guard_of(view);
  const gint64 now = g_get_monotonic_time();
  const gint64 since = guard.silent_since();
  if (since && now - since >= kHungAfter) {
    // The engine reports this end as asked for, so the crash handler stays silent: said here instead.
    log_error(LogArea::window, fmt::format("страница не отвечала {} с, загружается заново", (now - since) / G_USEC_PER_SEC));
    guard.unresponsiveSince = 0;
    guard.pingSentAt = 0;
    guard.pingRound++;
    webkit_web_view_terminate_web_process(view);
    bring_page_back(view);
  } else if (!guard.pingSentAt) {
    guard.pingSentAt = now;
    webkit_web_view_evaluate_javascript(view, "0", -1, nullptr, nullptr, nullptr, on_ping_answered,
                                        GUINT_TO_POINTER(++guard.pingRound));
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void guard_main_view(GtkWindow* window, WebKitWebView* view, const std::string& siteOrigin) {
  g_object_set_data_full(G_OBJECT(view), kGuardKey, new Guard{window, siteOrigin},
                         [](gpointer data) { delete static_cast<Guard*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed), nullptr);
  guard_of(view)->watchTimer = g_timeout_add(kWatchIntervalMs, watch_page, view);
}

bool page_answers(WebKitWebView* view) {
  const Guard* guard = guard_of(view);
  if (!guard) return true;
  const gint64 since = guard->silent_since();
  return !since || g_get_monotonic_time() - since < kSilentAfter;
}

void load_packaged_page(WebKitWebView* view) {
  guard_of(view)->pageWanted = true;
  webkit_web_view_load_uri(view, kIndexUrl);
}

}  // namespace velmora::platform
