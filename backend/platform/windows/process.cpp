#include "platform/process.h"

#include <io.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/windows/command_line.h"
#include "platform/windows/file_handles.h"
#include "platform/windows/system_error.h"

namespace velmora::platform {
namespace {

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// An inheritable copy of a handle, for one child only: it is named in that child's handle list and closed once
// the child has started, so a child started at the same time by another thread never receives it.
Result<OwnedHandle, std::string> inheritable_copy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return err(windows_error_text(::GetLastError()));
  }
  return OwnedHandle(copy);
}

Result<OwnedHandle, std::string> open_null_device(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  OwnedHandle device(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                   nullptr));
  if (!device) return err(windows_error_text(::GetLastError()));
  return device;
}

Result<OwnedHandle, std::string> target_handle(const OutputTarget& target, HANDLE pipeWriteEnd) {
  switch (target.kind) {
    case OutputTarget::Kind::nothing:
      return open_null_device(GENERIC_WRITE);
    case OutputTarget::Kind::pipe:
      return inheritable_copy(pipeWriteEnd);
    case OutputTarget::Kind::file:
      return inheritable_copy(handle_of(target.fd));
  }
  return err(std::string("неизвестный вывод"));
}

struct AttributeList {
  std::vector<char> storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  ~AttributeList() {
    if (list) ::DeleteProcThreadAttributeList(list);
  }
};

}  // namespace

ChildProcess::ChildProcess(ProcessId pid, int outputPipe, bool ownsGroup, ChildHandles handles)
    : pid_(pid), outputPipe_(outputPipe), ownsGroup_(ownsGroup), handles_(handles) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), outputPipe_(other.outputPipe_), status_(other.status_), ownsGroup_(other.ownsGroup_),
      handles_(std::exchange(other.handles_, {})) {
  other.pid_ = -1;
  other.outputPipe_ = -1;
}

ChildProcess::~ChildProcess() {
  if (outputPipe_ >= 0) ::_close(outputPipe_);
  if (handles_.process) ::CloseHandle(as_handle(handles_.process));
  if (handles_.group) ::CloseHandle(as_handle(handles_.group));
}

std::optional<int> ChildProcess::try_wait() {
  if (status_ || !handles_.process) return status_;
  if (::WaitForSingleObject(as_handle(handles_.process), 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    status_ = ::GetExitCodeProcess(as_handle(handles_.process), &code) ? static_cast<int>(code) : -1;
  }
  return status_;
}

int ChildProcess::wait() {
  if (!status_ && handles_.process) {
    ::WaitForSingleObject(as_handle(handles_.process), INFINITE);
    try_wait();
  }
  return status_.value_or(-1);
}

void ChildProcess::kill() {
  // The job outlives its first process: whatever the child started is still in it.
  if (ownsGroup_ && handles_.group) {
    ::TerminateJobObject(as_handle(handles_.group), 1);
  } else if (!status_ && handles_.process) {
    ::TerminateProcess(as_handle(handles_.process), 1);
  }
}

std::string ChildProcess::read_output() {
  std::string output;
  if (outputPipe_ < 0) return output;
  const HANDLE pipe = handle_of(outputPipe_);
  char buffer[65536];
  for (;;) {
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
    DWORD got = 0;
    if (!::ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) break;
    output.append(buffer, got);
  }
  return output;
}

Result<ChildProcess, std::string> spawn(const SpawnRequest& request) {
  for (const std::string& argument : request.arguments) {
    if (argument.find('\0') != std::string::npos) return err(std::string("аргумент содержит нулевой символ"));
  }
  OwnedHandle pipeRead, pipeWrite;
  const bool wantsPipe =
      request.output.kind == OutputTarget::Kind::pipe || request.errors.kind == OutputTarget::Kind::pipe;
  if (wantsPipe) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16)) return err(windows_error_text(::GetLastError()));
    pipeRead.reset(readEnd);
    pipeWrite.reset(writeEnd);
  }
  auto input = open_null_device(GENERIC_READ);
  if (!input) return err(input.error());
  auto output = target_handle(request.output, pipeWrite.get());
  if (!output) return err(output.error());
  auto errors = target_handle(request.errors, pipeWrite.get());
  if (!errors) return err(errors.error());

  HANDLE inherited[] = {input->get(), output->get(), errors->get()};
  AttributeList attributes;
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  attributes.storage.resize(size);
  attributes.list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.storage.data());
  if (!::InitializeProcThreadAttributeList(attributes.list, 1, 0, &size) ||
      !::UpdateProcThreadAttribute(attributes.list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
    attributes.list = nullptr;
    return err(windows_error_text(::GetLastError()));
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input->get();
  startup.StartupInfo.hStdOutput = output->get();
  startup.StartupInfo.hStdError = errors->get();
  startup.lpAttributeList = attributes.list;

  std::wstring commandLine = windows_command_line(request.program, request.arguments);
  const std::wstring folder = request.workingFolder.wstring();
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
  if (request.ownProcessGroup) flags |= CREATE_SUSPENDED;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(request.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started)) {
    return err(windows_error_text(::GetLastError()));
  }
  OwnedHandle process(started.hProcess);
  OwnedHandle thread(started.hThread);
  OwnedHandle group;
  if (request.ownProcessGroup) {
    // The group is a job object: the child is placed in it before it runs, so all it starts belongs to it too.
    group.reset(::CreateJobObjectW(nullptr, nullptr));
    if (!group || !::AssignProcessToJobObject(group.get(), process.get())) {
      const std::string reason = windows_error_text(::GetLastError());
      ::TerminateProcess(process.get(), 1);
      return err(reason);
    }
    ::ResumeThread(thread.get());
  }
  int pipeDescriptor = -1;
  if (wantsPipe) {
    pipeWrite.reset();
    auto descriptor = descriptor_of(std::move(pipeRead));
    if (descriptor) pipeDescriptor = descriptor->release();
  }
  return ChildProcess(static_cast<ProcessId>(started.dwProcessId), pipeDescriptor, request.ownProcessGroup,
                      {reinterpret_cast<std::intptr_t>(process.release()),
                       reinterpret_cast<std::intptr_t>(group.release())});
}

}  // namespace velmora::platform
