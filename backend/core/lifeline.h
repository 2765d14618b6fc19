#pragma once

#include <mutex>

namespace velmora {

// Lets a thread nobody joins use state it does not own only while the owner keeps that state. The owner closes
// the line before the state goes: closing waits for a use in progress, and no use starts after it.
class Lifeline {
 public:
  // Runs `use` unless the line is closed; answers whether it ran.
  template <class F>
  bool use(F&& work) {
    std::lock_guard guard(lock_);
    if (closed_) return false;
    work();
    return true;
  }

  void close() {
    std::lock_guard guard(lock_);
    closed_ = true;
  }

 private:
  std::mutex lock_;
  bool closed_ = false;
};

// Closes a lifeline when it goes out of scope; declared after what the line guards, it goes before that.
class LifelineCloser {
 public:
  explicit LifelineCloser(Lifeline& line) : line_(line) {}
  LifelineCloser(const LifelineCloser&) = delete;
  LifelineCloser& operator=(const LifelineCloser&) = delete;
  ~LifelineCloser() { line_.close(); }

 private:
  Lifeline& line_;
};

}  // namespace velmora
