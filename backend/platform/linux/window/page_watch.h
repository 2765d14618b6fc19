#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace velmora::platform {

// Judges whether a page still answers, from a tiny script sent to it once a second. The page is hung when one
// script has waited `silentAtOnce` (an endless script), or when most of the last `window` came back later than
// `late`: a script that runs for seconds and yields for a moment answers now and then, so one answer proves nothing.
// A page whose answers are merely slower than usual (a busy machine, a busy page) is never judged hung.
class PageWatch {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    Clock::duration late = std::chrono::seconds(1);
    std::size_t window = 10;   // the last pings judged together
    std::size_t mostLate = 6;  // late ones among them that make a hang
    Clock::duration silentAtOnce = std::chrono::seconds(5);
  };

  // What the last pings showed, for the judgement and for the log line that reports it.
  struct Measure {
    std::size_t late = 0;
    std::size_t judged = 0;
    Clock::duration longest{};  // the longest wait of a ping among them, answered or not
    Clock::duration silence{};  // how long the oldest unanswered ping has waited
    bool hung = false;
  };

  PageWatch() = default;
  explicit PageWatch(Limits limits) : limits_(limits) {}

  const Limits& limits() const { return limits_; }

  // A ping sent at `at`; its number is what `answered` takes.
  std::uint64_t sent(Clock::time_point at) {
    pings_.push_back({next_, at, std::nullopt});
    if (pings_.size() > limits_.window) pings_.pop_front();
    return next_++;
  }

  // A ping forgotten since (the watch restarted, or it fell out of the window) is ignored.
  void answered(std::uint64_t ping, Clock::time_point at) {
    for (Ping& sentPing : pings_) {
      if (sentPing.number == ping && !sentPing.answeredAt) sentPing.answeredAt = at;
    }
  }

  Measure measure(Clock::time_point now) const {
    Measure result;
    for (const Ping& ping : pings_) {
      const Clock::duration waited = ping.answeredAt.value_or(now) - ping.sentAt;
      result.longest = std::max(result.longest, waited);
      if (!ping.answeredAt) result.silence = std::max(result.silence, waited);
      // An unanswered ping younger than `late` may still come back in time: not judged yet.
      if (!ping.answeredAt && waited <= limits_.late) continue;
      result.judged++;
      if (waited > limits_.late) result.late++;
    }
    result.hung = result.late >= limits_.mostLate || result.silence >= limits_.silentAtOnce;
    return result;
  }

  // A fresh page (after a restart), or a watch that could not look for a while, starts with no history.
  void restart() { pings_.clear(); }

 private:
  struct Ping {
    std::uint64_t number;
    Clock::time_point sentAt;
    std::optional<Clock::time_point> answeredAt;
  };

  Limits limits_{};
  std::deque<Ping> pings_;  // oldest first, at most `window`
  std::uint64_t next_ = 1;
};

}  // namespace velmora::platform
