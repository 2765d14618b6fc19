#pragma once

#include <mutex>
#include <utility>

namespace velmora {

// A value that is reached only under its own lock: the caller hands in what to do with it, so no path touches the
// value without the lock, and no reference to it outlives the lock (a caller that needs it longer takes a copy).
template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  template <typename Use>
  decltype(auto) with(Use&& use) {
    std::lock_guard guard(lock_);
    return std::forward<Use>(use)(value_);
  }

  template <typename Use>
  decltype(auto) with(Use&& use) const {
    std::lock_guard guard(lock_);
    return std::forward<Use>(use)(std::as_const(value_));
  }

  // As with(); while another holder keeps the lock, a Waiting lives (it tells a thread pool that this worker waits).
  template <typename Waiting, typename Use>
  decltype(auto) with_waiting(Use&& use) {
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) {
      Waiting waiting;
      guard.lock();
    }
    return std::forward<Use>(use)(value_);
  }

  T copy() const {
    std::lock_guard guard(lock_);
    return value_;
  }

 private:
  mutable std::mutex lock_;
  T value_;
};

}  // namespace velmora
