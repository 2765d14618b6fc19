#include "core/thread_pool.h"

#include <algorithm>
#include <system_error>

namespace velmora {

namespace {

thread_local ThreadPool* currentPool = nullptr;

}  // namespace

ThreadPool::ThreadPool(unsigned threads) : size_(threads) {
  try {
    std::lock_guard guard(lock_);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  } catch (const std::system_error&) {
    // The system would not give another thread: the ones made are stopped and joined, then the caller is told.
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    throw;
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  // No thread is added once stopping is set, so the list no longer changes.
  for (std::thread& thread : threads_) thread.join();
}

void ThreadPool::add_thread_if_short() {
  if (stopping_ || threads_.size() - waiting_ >= size_) return;
  try {
    threads_.emplace_back([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to spare: the queued jobs wait for a worker that is already there.
  }
}

ThreadPool::BlockingWait::BlockingWait() : pool_(currentPool) {
  if (!pool_) return;
  std::lock_guard guard(pool_->lock_);
  ++pool_->waiting_;
  pool_->add_thread_if_short();
}

ThreadPool::BlockingWait::~BlockingWait() {
  if (!pool_) return;
  std::lock_guard guard(pool_->lock_);
  --pool_->waiting_;
}

void ThreadPool::post(std::function<void()> job) {
  {
    std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ThreadPool::run() {
  currentPool = this;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

// Workers may block on a dialog or wait for a version probe, so there are never fewer than four of them;
// blocking work is mostly waiting on the network or a process, so that pool is wider.
Pools::Pools() : workers(std::max(4u, std::thread::hardware_concurrency())), blocking(16) {}

}  // namespace velmora
