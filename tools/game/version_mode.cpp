#include "version_mode.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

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
    if (!write_all(1, chunk)) return;
    bytes -= static_cast<long long>(size);
  }
}

int run_version_mode(const VersionBehaviour& behaviour) {
#ifdef _WIN32
  // A child that inherits the output handle and outlives this process by 30 s.
  if (behaviour.leave_child) {
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring line = L"\"" + self + L"\" --linger";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                         &started)) {
      ::CloseHandle(started.hThread);
      ::CloseHandle(started.hProcess);
    }
  }
#else
  if (behaviour.leave_child && ::fork() == 0) {
    ::sleep(30);
    ::_exit(0);
  }
#endif
  if (behaviour.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.delay_ms));
  if (behaviour.flood_bytes > 0) write_flood(behaviour.flood_bytes);
  write_all(1, behaviour.output);
  if (behaviour.hang) {
#ifdef _WIN32
    for (;;) ::Sleep(INFINITE);
#else
    for (;;) ::pause();
#endif
  }
  return behaviour.exit_code;
}

}  // namespace substitute_game
