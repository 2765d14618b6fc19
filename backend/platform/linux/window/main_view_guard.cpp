#include "platform/linux/window/main_view_guard.h"

#include <fmt/format.h>

#include <chrono>
#include <memory>

#include "base/log.h"

#include "platform/linux/window/load_refusal.h"
#include "platform/linux/window/navigation_rules.h"
#include "platform/linux/window/page_error_view.h"
#include "platform/linux/window/page_scheme.h"
#include "platform/linux/window/page_watch.h"
#include "platform/linux/window/restart_budget.h"
#include "platform/linux/window/web_context.h"

namespace velmora::platform {
namespace {

constexpr const char* kGuardKey = "velmora-main-view-guard";

// A ping a second finds a hang even when the player does nothing (the engine notices one only after input went
// unanswered). An endless script in the page, or in a frame sharing its process, or one that runs for seconds and
// yields for a moment, gets the process ended and the page brought back like after a crash (page_watch.h).
constexpr guint kWatchIntervalMs = 1000;
// A tick this late means the launcher itself was held up: the pings waited for it, not for the page.
constexpr gint64 kTickStalledAfter = 2 * G_USEC_PER_SEC;
// A page still loading is not judged for this long: a web process starting on a loaded machine is slow, not hung.
constexpr gint64 kLoadGrace = 15 * G_USEC_PER_SEC;
// Past this the title bar's close button is taken as pressed natively: the page cannot close the window itself.
constexpr auto kSilentAfter = std::chrono::seconds(1);

struct Guard {
  GtkWindow* window;
  std::string siteOrigin;
  bool pageWanted = false;  // the guard itself is loading the packaged page
  RestartBudget restarts{3, std::chrono::seconds(60)};
  PageWatch watch{};
  gint64 lastTick = 0;
  gint64 loadStartedAt = 0;
  guint watchTimer = 0;

  ~Guard() {
    if (watchTimer) g_source_remove(watchTimer);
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

// Every restart is logged with what caused it, so that a wrong one can be seen and its measure judged.
void bring_page_back(WebKitWebView* view, const std::string& cause) {
  Guard& guard = *guard_of(view);
  guard.watch.restart();
  if (guard.restarts.spend(RestartBudget::Clock::now())) {
    log_error(LogArea::window, cause + "; страница загружается заново");
    load_packaged_page(view);
    return;
  }
  log_error(LogArea::window, cause + "; третий перезапуск за минуту уже был, показана ошибка");
  show_page_error(guard.window, view, [view] {
    guard_of(view)->restarts.reset();
    load_packaged_page(view);
  });
}

// A last line behind the decisions above: whatever top document got through is replaced by the packaged page.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) guard_of(view)->loadStartedAt = g_get_monotonic_time();
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || std::string(uri) != kIndexUrl) bring_page_back(view, "в окне оказалась чужая страница");
}

// The engine's own error page would replace the packaged page; a refused load simply leaves it as it was.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) { return TRUE; }

// The page keeps no state of its own that a reload would lose (it pulls the app view again at start).
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  bring_page_back(view, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                            ? fmt::format("страница превысила предел памяти {} МиБ, процесс завершён", page_memory_limit())
                            : std::string("процесс страницы упал"));
}

struct Ping {
  WebKitWebView* view;
  std::uint64_t number;
};

void on_ping_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ping> ping(static_cast<Ping*>(data));
  // An error is an answer too (a page between two documents); only silence counts.
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (value) g_object_unref(value);
  if (Guard* guard = guard_of(ping->view)) guard->watch.answered(ping->number, PageWatch::Clock::now());
}

std::string hang_text(const PageWatch::Measure& measure, const PageWatch::Limits& limits) {
  using Seconds = std::chrono::duration<double>;
  return fmt::format("страница не отвечает: {} из {} последних проверок ждали дольше {:.1f} с, самое долгое ожидание "
                     "{:.1f} с, без ответа {:.1f} с; процесс страницы завершён",
                     measure.late, measure.judged, Seconds(limits.late).count(), Seconds(measure.longest).count(),
                     Seconds(measure.silence).count());
}

gboolean watch_page(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  Guard& guard = *guard_of(view);
  const gint64 tick = g_get_monotonic_time();
  const bool stalled = guard.lastTick && tick - guard.lastTick >= kTickStalledAfter;
  guard.lastTick = tick;
  if (stalled || (webkit_web_view_is_loading(view) && tick - guard.loadStartedAt < kLoadGrace)) {
    guard.watch.restart();
    return G_SOURCE_CONTINUE;
  }
  const auto now = PageWatch::Clock::now();
  const PageWatch::Measure measure = guard.watch.measure(now);
  if (measure.hung) {
    webkit_web_view_terminate_web_process(view);
    bring_page_back(view, hang_text(measure, guard.watch.limits()));
    return G_SOURCE_CONTINUE;
  }
  // Every second, answered or not: a page that answers only between long runs misses most of them.
  auto* ping = new Ping{view, guard.watch.sent(now)};
  webkit_web_view_evaluate_javascript(view, "0", -1, nullptr, nullptr, nullptr, on_ping_answered, ping);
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
  guard_of(view)->watchTimer = g_timeout_add(kWatchIntervalMs, watch_page, view);
}

bool page_answers(WebKitWebView* view) {
  const Guard* guard = guard_of(view);
  return !guard || guard->watch.measure(PageWatch::Clock::now()).silence < kSilentAfter;
}

void load_packaged_page(WebKitWebView* view) {
  guard_of(view)->pageWanted = true;
  webkit_web_view_load_uri(view, kIndexUrl);
}

}  // namespace velmora::platform
