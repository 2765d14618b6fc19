#include "platform/process_list.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/file_bytes.h"

namespace velmora::platform {
namespace {

std::optional<ProcessId> process_id_of(std::string_view entryName) {
  ProcessId id = 0;
  auto [end, error] = std::from_chars(entryName.data(), entryName.data() + entryName.size(), id);
  if (error != std::errc() || end != entryName.data() + entryName.size() || id <= 0) return std::nullopt;
  return id;
}

// A process may end while its files are read; the read then fails (ESRCH) and the process counts as gone.
std::optional<std::string> read_small_file(const std::string& path) {
  auto text = read_file_bytes(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string_view base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The kernel marks the link of an executable replaced or removed since the start with this suffix.
constexpr std::string_view kDeletedMark = " (deleted)";

// The full path of the executable, empty when the link cannot be read (another user's process).
std::string executable_path(const std::string& folder) {
  char target[4096];
  const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return {};
  std::string_view link(target, static_cast<size_t>(length));
  if (link.ends_with(kDeletedMark)) link.remove_suffix(kDeletedMark.size());
  return std::string(link);
}

// The file name of the first word of the command line, empty when it cannot be read.
std::string first_argument_name(const std::string& folder) {
  const std::optional<std::string> commandLine = read_small_file(folder + "/cmdline");
  if (!commandLine) return {};
  return std::string(base_name(std::string_view(commandLine->c_str())));
}

struct StatFields {
  char state;
  ProcessId parent;
};

// /proc/PID/stat is "pid (comm) state ppid ..."; comm may hold spaces and parentheses, so read after the last ')'.
std::optional<StatFields> read_stat(const std::string& folder) {
  const std::optional<std::string> stat = read_small_file(folder + "/stat");
  if (!stat) return std::nullopt;
  const size_t close = stat->rfind(')');
  if (close == std::string::npos || close + 4 > stat->size()) return std::nullopt;
  std::string_view rest = std::string_view(*stat).substr(close + 2);
  const char state = rest[0];
  rest.remove_prefix(std::min<size_t>(2, rest.size()));
  ProcessId parent = 0;
  std::from_chars(rest.data(), rest.data() + rest.size(), parent);
  return StatFields{state, parent};
}

}  // namespace

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> processes;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return processes;
  while (const dirent* entry = ::readdir(proc)) {
    const std::optional<ProcessId> id = process_id_of(entry->d_name);
    if (!id) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    const std::optional<StatFields> stat = read_stat(folder);
    if (!stat) continue;
    std::string executable = executable_path(folder);
    std::string startedAs = first_argument_name(folder);
    // The executable's link first: `comm` is cut at 15 bytes. The link of another user's process cannot be read;
    // then the first argument stands in for it.
    std::string name = executable.empty() ? startedAs : std::string(base_name(executable));
    processes.push_back(
        {*id, stat->parent, std::move(name), std::move(executable), std::move(startedAs), stat->state == 'Z'});
  }
  ::closedir(proc);
  return processes;
}

ProcessLiveness process_liveness(ProcessId id) {
  // Called through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage for C++.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, id, 0));
  if (handle < 0) return errno == ESRCH ? ProcessLiveness::ended : ProcessLiveness::unknown;
  // A process handle becomes readable once the process has ended.
  pollfd ready{handle, POLLIN, 0};
  int polled;
  do {
    polled = ::poll(&ready, 1, 0);
  } while (polled < 0 && errno == EINTR);
  ::close(handle);
  if (polled < 0) return ProcessLiveness::unknown;
  return polled > 0 ? ProcessLiveness::ended : ProcessLiveness::running;
}

void end_process_by_force(ProcessId id) {
  if (id > 0) ::kill(id, SIGKILL);
}

ProcessId current_process_id() { return ::getpid(); }

}  // namespace velmora::platform
