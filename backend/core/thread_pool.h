#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace velmora {

// A fixed set of threads taking jobs in order; the destructor finishes the queued jobs, then joins.
class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  void post(std::function<void()> job);

  // Runs `work` on this pool and waits for its value on the calling thread.
  template <class F>
  std::invoke_result_t<F> run_and_wait(F&& work) {
    std::packaged_task<std::invoke_result_t<F>()> task(std::forward<F>(work));
    auto done = task.get_future();
    post([&task] { task(); });
    return done.get();
  }

 private:
  void run();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Command tasks run on `workers`; long blocking work (network, disk scans, process control) moves to `blocking`
// so that the workers stay free for quick commands.
struct Pools {
  ThreadPool workers;
  ThreadPool blocking;

  Pools();
};

}  // namespace velmora
