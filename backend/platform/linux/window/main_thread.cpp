#include "platform/linux/window/main_thread.h"

#include <glib.h>

#include <thread>

namespace velmora::platform {
namespace {

std::thread::id mainThread;

}  // namespace

void mark_main_thread() { mainThread = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == mainThread; }

void post_to_main(std::function<void()> job) {
  auto* owned = new std::function<void()>(std::move(job));
  g_main_context_invoke_full(
      g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velmora::platform
