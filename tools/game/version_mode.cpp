#include "version_mode.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <string>
#include <unistd.h>

#include "file_io.h"

namespace substitute_game {

// Lines of 'x' totalling exactly `bytes`; written in large blocks so that a reader that waits for
// the process to end before reading leaves this process blocked on a full pipe.
static void write_flood(long long bytes) {
  constexpr size_t kLineLength = 80;
  std::string block;
  for (int line = 0; line < 1024; ++line) block += std::string(kLineLength - 1, 'x') + '\n';
  while (bytes > 0) {
    const size_t size = static_cast<size_t>(std::min<long long>(bytes, static_cast<long long>(block.size())));
    std::string chunk = block.substr(0, size);
    chunk.back() = '\n';
    if (!write_all(STDOUT_FILENO, chunk)) return;
    bytes -= static_cast<long long>(size);
  }
}

int run_version_mode(const VersionBehaviour& behaviour) {
  if (behaviour.leave_child && ::fork() == 0) {
    ::sleep(30);
    ::_exit(0);
  }
  if (behaviour.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.delay_ms));
  if (behaviour.flood_bytes > 0) write_flood(behaviour.flood_bytes);
  write_all(STDOUT_FILENO, behaviour.output);
  if (behaviour.hang) {
    for (;;) ::pause();
  }
  return behaviour.exit_code;
}

}  // namespace substitute_game
