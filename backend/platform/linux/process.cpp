#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace velmora::platform {
namespace {

int exit_status(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

std::string system_text(int code) { return std::error_code(code, std::system_category()).message(); }

// posix_spawn's file actions, released however spawning ends.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

void connect(FileActions& fa, int target, const OutputTarget& output, int pipeWriteEnd) {
  switch (output.kind) {
    case OutputTarget::Kind::nothing:
      posix_spawn_file_actions_addopen(&fa.actions, target, "/dev/null", O_WRONLY, 0);
      break;
    case OutputTarget::Kind::pipe:
      posix_spawn_file_actions_adddup2(&fa.actions, pipeWriteEnd, target);
      break;
    case OutputTarget::Kind::file:
      posix_spawn_file_actions_adddup2(&fa.actions, output.fd, target);
      break;
  }
}

}  // namespace

ChildProcess::ChildProcess(ProcessId pid, int outputPipe, bool ownsGroup, ChildHandles handles)
    : pid_(pid), outputPipe_(outputPipe), ownsGroup_(ownsGroup), handles_(handles) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), outputPipe_(other.outputPipe_), status_(other.status_), ownsGroup_(other.ownsGroup_),
      handles_(other.handles_) {
  other.pid_ = -1;
  other.outputPipe_ = -1;
}

ChildProcess::~ChildProcess() {
  if (outputPipe_ >= 0) ::close(outputPipe_);
}

std::optional<int> ChildProcess::try_wait() {
  if (status_ || pid_ < 0) return status_;
  int waitStatus = 0;
  pid_t done = ::waitpid(pid_, &waitStatus, WNOHANG);
  if (done == pid_) status_ = exit_status(waitStatus);
  if (done < 0 && errno == ECHILD) status_ = -1;
  return status_;
}

int ChildProcess::wait() {
  while (!status_) {
    int waitStatus = 0;
    pid_t done = ::waitpid(pid_, &waitStatus, 0);
    if (done == pid_) {
      status_ = exit_status(waitStatus);
    } else if (done < 0 && errno != EINTR) {
      status_ = -1;
    }
  }
  return *status_;
}

void ChildProcess::kill() {
  if (pid_ <= 0) return;
  // The group outlives its leader's end: a child it left behind is still in it until the group is reaped.
  if (ownsGroup_) {
    ::kill(-pid_, SIGKILL);
  } else if (!status_) {
    ::kill(pid_, SIGKILL);
  }
}

std::string ChildProcess::read_output() {
  std::string output;
  if (outputPipe_ < 0) return output;
  const int flags = ::fcntl(outputPipe_, F_GETFL);
  if (flags >= 0) ::fcntl(outputPipe_, F_SETFL, flags | O_NONBLOCK);
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(outputPipe_, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return output;
}

Result<ChildProcess, std::string> spawn(const SpawnRequest& request) {
  // An argument is handed over as a C string, where a NUL would silently end it.
  for (const std::string& argument : request.arguments) {
    if (argument.find('\0') != std::string::npos) return err(std::string("аргумент содержит нулевой символ"));
  }
  int pipeEnds[2] = {-1, -1};
  const bool wantsPipe =
      request.output.kind == OutputTarget::Kind::pipe || request.errors.kind == OutputTarget::Kind::pipe;
  if (wantsPipe && ::pipe2(pipeEnds, O_CLOEXEC) != 0) return err(system_text(errno));

  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  connect(fa, STDOUT_FILENO, request.output, pipeEnds[1]);
  connect(fa, STDERR_FILENO, request.errors, pipeEnds[1]);
  if (!request.workingFolder.empty()) {
    posix_spawn_file_actions_addchdir_np(&fa.actions, request.workingFolder.c_str());
  }

  std::vector<std::string> argvText;
  argvText.push_back(request.program.string());
  argvText.insert(argvText.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argvText) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The child starts with default signal dispositions and mask, whatever the launcher set for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (request.ownProcessGroup) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);

  pid_t pid = -1;
  int failure = ::posix_spawn(&pid, request.program.c_str(), &fa.actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
  if (failure != 0) {
    if (pipeEnds[0] >= 0) ::close(pipeEnds[0]);
    return err(system_text(failure));
  }
  return ChildProcess(pid, pipeEnds[0], request.ownProcessGroup);
}

}  // namespace velmora::platform
