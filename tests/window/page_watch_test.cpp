#include "platform/linux/window/page_watch.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/window/page_memory_limit.h"

namespace velmora::platform {
namespace {

using std::chrono::milliseconds;
using Clock = PageWatch::Clock;

// Drives a watch as the window does: a ping every second from `start`, each answered after its delay from `delays`
// (negative: never answered), then the judgement at the last tick.
PageWatch::Measure watched(const std::vector<int>& delaysMs, int ticks) {
  PageWatch watch;
  const Clock::time_point start{};
  struct Pending {
    std::uint64_t number;
    Clock::time_point due;
  };
  std::vector<Pending> pending;
  PageWatch::Measure last;
  for (int tick = 0; tick < ticks; tick++) {
    const Clock::time_point now = start + milliseconds(1000 * tick);
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->due <= now) {
        watch.answered(it->number, it->due);
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    last = watch.measure(now);
    if (last.hung) return last;
    const int delay = delaysMs[static_cast<std::size_t>(tick) % delaysMs.size()];
    const std::uint64_t number = watch.sent(now);
    if (delay >= 0) pending.push_back({number, now + milliseconds(delay)});
  }
  return last;
}

// A script that runs `busyMs` then yields `restMs`, as seen by pings sent every second: each waits for the run in
// progress to end.
std::vector<int> stutter(int busyMs, int restMs, int phaseMs) {
  std::vector<int> delays;
  const int cycle = busyMs + restMs;
  for (int tick = 0; tick < 60; tick++) {
    const int at = (tick * 1000 + phaseMs) % cycle;
    delays.push_back(at < busyMs ? busyMs - at : 0);
  }
  return delays;
}

TEST(PageWatch, EndsAPageThatStuttersOrHangsAndSparesOneThatIsSlow) {
  struct Case {
    const char* what;
    std::vector<int> delaysMs;
    bool hung;
  };
  const std::vector<Case> cases = {
      {"answers at once", {5}, false},
      {"a busy machine: every answer within a second", {900, 300, 950, 600}, false},
      {"one long pause among quick answers", {3000, 5, 5, 5, 5, 5, 5, 5, 5, 5}, false},
      {"pauses now and then (half the pings late)", {2500, 5, 2500, 5}, false},
      {"an endless script", {-1}, true},
      {"runs 4 s, yields 50 ms", stutter(4000, 50, 0), true},
      {"runs 4 s, yields 50 ms, other phase", stutter(4000, 50, 700), true},
      {"runs 3 s, yields 50 ms", stutter(3000, 50, 300), true},
      {"runs 100 ms, yields 50 ms", stutter(100, 50, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(watched(c.delaysMs, 40).hung, c.hung) << c.what;
  }
}

TEST(PageWatch, AnEndlessScriptIsEndedAfterFiveSecondsOfSilence) {
  PageWatch watch;
  const Clock::time_point start{};
  watch.sent(start);
  for (int second = 1; second < 5; second++) {
    EXPECT_FALSE(watch.measure(start + milliseconds(1000 * second)).hung) << second;
    watch.sent(start + milliseconds(1000 * second));
  }
  const PageWatch::Measure measure = watch.measure(start + milliseconds(5000));
  EXPECT_TRUE(measure.hung);
  EXPECT_EQ(measure.silence, milliseconds(5000));
  EXPECT_EQ(measure.late, 4u);  // the youngest may still answer in time
}

TEST(PageWatch, ARestartForgetsThePingsOfTheOldPage) {
  PageWatch watch;
  const Clock::time_point start{};
  const std::uint64_t old = watch.sent(start);
  watch.restart();
  watch.answered(old, start + milliseconds(9000));
  EXPECT_EQ(watch.measure(start + milliseconds(9000)).judged, 0u);
  EXPECT_FALSE(watch.measure(start + milliseconds(9000)).hung);
}

TEST(PageMemoryLimit, AQuarterOfTheMachineBetweenOneAndThreeGiB) {
  constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
  EXPECT_EQ(page_memory_limit_mib(0), 1024u);
  EXPECT_EQ(page_memory_limit_mib(2 * GiB), 1024u);
  EXPECT_EQ(page_memory_limit_mib(8 * GiB), 2048u);
  EXPECT_EQ(page_memory_limit_mib(24 * GiB), 3072u);
  EXPECT_EQ(page_memory_limit_mib(1024 * GiB), 3072u);
}

TEST(PageMemoryLimit, TheEnvironmentGivesWholeMiBWithinBounds) {
  EXPECT_EQ(page_memory_limit_override("400"), 400u);
  EXPECT_EQ(page_memory_limit_override("65536"), 65536u);
  for (const char* refused : {"", "63", "65537", "99999999999", "4e2", " 400", "-400", "400MB"}) {
    EXPECT_EQ(page_memory_limit_override(refused), std::nullopt) << refused;
  }
}

}  // namespace
}  // namespace velmora::platform
