#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/process_list.h"

namespace velmora::platform {

// Where a child's output stream goes.
struct OutputTarget {
  enum class Kind { nothing, pipe, file };
  Kind kind = Kind::nothing;
  int fd = -1;  // for `file`: an open descriptor the child receives; the caller keeps its own

  static OutputTarget nothing() { return {}; }
  static OutputTarget pipe() { return {Kind::pipe, -1}; }
  static OutputTarget file(int fd) { return {Kind::file, fd}; }
};

struct SpawnRequest {
  std::filesystem::path program;  // started directly, no shell and no search path
  std::vector<std::string> arguments;
  std::filesystem::path workingFolder;
  OutputTarget output;
  OutputTarget errors;
  // The child leads a process group of its own, and kill() ends that whole group: whatever it started goes too.
  bool ownProcessGroup = false;
};

// What the system needs besides the id to wait for and end a child: on Windows the process handle and the job
// object holding its group; unused elsewhere.
struct ChildHandles {
  std::intptr_t process = 0;
  std::intptr_t group = 0;
};

// A started child process. Standard input is always connected to nothing.
class ChildProcess {
 public:
  ChildProcess(ProcessId pid, int outputPipe, bool ownsGroup = false, ChildHandles handles = {});
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  ProcessId pid() const { return pid_; }

  // The exit status once the process has ended, without waiting; -1 stands for an end by a signal.
  std::optional<int> try_wait();
  int wait();
  void kill();

  // Everything the output pipe holds now, without waiting for a writer that still holds it open (a child the
  // process left behind); meant to be called after the process has ended.
  std::string read_output();

 private:
  ProcessId pid_;
  int outputPipe_;
  std::optional<int> status_;
  bool ownsGroup_;
  ChildHandles handles_;
};

Result<ChildProcess, std::string> spawn(const SpawnRequest& request);

}  // namespace velmora::platform
