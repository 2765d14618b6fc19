#include "platform/process_list.h"

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>

#include "platform/network_probe.h"
#include "platform/process.h"
#include "platform/windows/system_error.h"

namespace velmora::platform {
namespace {

// The full path of a process's executable, empty where the system does not tell it (another user's process).
std::string executable_path(DWORD id) {
  OwnedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process) return {};
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) return {};
  path.resize(size);
  return narrow(path);
}

}  // namespace

// The system's snapshot names each process by its executable's file name, so that name is also the name it was
// started under; a process of Windows is never a zombie (its object lives on only while a handle holds it).
std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> processes;
  OwnedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == 0) continue;
    std::string name = narrow(entry.szExeFile);
    processes.push_back({static_cast<ProcessId>(entry.th32ProcessID), static_cast<ProcessId>(entry.th32ParentProcessID),
                         name, executable_path(entry.th32ProcessID), name, false});
  }
  return processes;
}

ProcessLiveness process_liveness(ProcessId id) {
  OwnedHandle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id)));
  if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER ? ProcessLiveness::ended : ProcessLiveness::unknown;
  return ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0 ? ProcessLiveness::ended : ProcessLiveness::running;
}

// As the game's own tools do it: the system's taskkill, by process id, forced. A failure is ignored.
void end_process_by_force(ProcessId id) {
  if (id <= 0) return;
  wchar_t system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::filesystem::path taskkill = std::filesystem::path(system) / L"taskkill.exe";
  auto child = spawn({taskkill, {"/PID", std::to_string(id), "/F"}, {}, OutputTarget::nothing(),
                      OutputTarget::nothing()});
  if (!child) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!child->try_wait()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      child->kill();
      break;
    }
    ::Sleep(10);
  }
}

ProcessId current_process_id() { return static_cast<ProcessId>(::GetCurrentProcessId()); }

}  // namespace velmora::platform
