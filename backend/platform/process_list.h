#pragma once

#include <string>
#include <vector>

namespace velmora::platform {

using ProcessId = int;

// One process of the system as a snapshot saw it.
struct ProcessEntry {
  ProcessId id = 0;
  ProcessId parent = 0;
  std::string name;  // the executable's file name, without its folder
  std::string executable;  // the executable's full path where the system tells it, else empty
  std::string startedAs;  // the file name of its first argument: the name it was started under
  bool zombie = false;  // ended but not yet cleaned up by its parent
};

// Every process of the system at this moment. A process that ends while it is being read is left out.
std::vector<ProcessEntry> list_processes();

enum class ProcessLiveness { running, ended, unknown };

// Opens the process for waiting and tests, without waiting, whether it has ended. `unknown` when it cannot be
// opened; a process that no longer exists has ended.
ProcessLiveness process_liveness(ProcessId id);

// Ends the process at once, without giving it a chance to clean up; a failure is ignored.
void end_process_by_force(ProcessId id);

ProcessId current_process_id();

}  // namespace velmora::platform
