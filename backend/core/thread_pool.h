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

  // Marks the calling thread, when it is a worker of a pool, as waiting on something outside the pool for the
  // scope's life. While any worker waits so, the pool keeps as many other workers as it was made with, adding
  // threads as needed, so that queued jobs still run. Anywhere else it does nothing.
  class BlockingWait {
   public:
    BlockingWait();
    BlockingWait(const BlockingWait&) = delete;
    BlockingWait& operator=(const BlockingWait&) = delete;
    ~BlockingWait();

   private:
    ThreadPool* pool_;
  };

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
  void add_thread_if_short();  // with lock_ held

  const size_t size_;
  size_t waiting_ = 0;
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
