#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace velmora::platform {

// How often the page may be brought back after its web process died: at most `limit` times within `span`. A page
// that dies on every load would otherwise be reloaded for ever.
class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t limit, Clock::duration span) : limit_(limit), span_(span) {}

  // Spends one restart at `now`; false once the limit is used up within the span.
  bool spend(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= span_) recent_.pop_front();
    if (recent_.size() >= limit_) return false;
    recent_.push_back(now);
    return true;
  }

  void reset() { recent_.clear(); }

 private:
  std::size_t limit_;
  Clock::duration span_;
  std::deque<Clock::time_point> recent_;
};

}  // namespace velmora::platform
