#pragma once

#include <future>
#include <functional>
#include <type_traits>

namespace velmora::platform {

// Called once by the thread that runs the GTK main loop, before anything is posted.
void mark_main_thread();
bool on_main_thread();

// Queues `job` on the GTK main loop; callable from any thread.
void post_to_main(std::function<void()> job);

// Runs `job` on the main loop and waits for its value; runs it at once when already there.
template <class F>
std::invoke_result_t<F> run_on_main(F&& job) {
  if (on_main_thread()) return job();
  auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::forward<F>(job));
  auto done = task->get_future();
  post_to_main([task] { (*task)(); });
  return done.get();
}

}  // namespace velmora::platform
