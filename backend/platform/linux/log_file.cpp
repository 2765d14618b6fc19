#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "platform/file_roots.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

// Fresh names tried beside a log name that is taken by something that is not a regular file.
constexpr int kFreshNames = 16;

class LinuxLogFile final : public LogFile {
 public:
  LinuxLogFile(fs::path file, std::size_t rotateAt) : wanted_(std::move(file)), current_(wanted_), rotateAt_(rotateAt) {}
  ~LinuxLogFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (folder_ >= 0) ::close(folder_);
  }

  void append(std::string_view lines) override {
    for (size_t start = 0; start < lines.size();) {
      const size_t end = lines.find('\n', start);
      const size_t next = end == std::string_view::npos ? lines.size() : end + 1;
      write_line(lines.substr(start, next - start));
      start = next;
    }
  }

  fs::path file() const override {
    std::lock_guard guard(nameLock_);
    return current_;
  }

 private:
  void write_line(std::string_view line) {
    if (!ensure_open()) return;
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && status.st_size > 0 &&
        static_cast<std::size_t>(status.st_size) + line.size() > rotateAt_) {
      rotate();
      if (!ensure_open()) return;
    }
    // A part of a line the disk could not take back stays; what follows starts on a line of its own.
    if (torn_ && write_whole("\n")) torn_ = false;
    if (lost_ > 0) {
      const std::string note = fmt::format("{} строк журнала не записано: диск не принял их\n", lost_);
      if (write_whole(note)) lost_ = 0;
    }
    if (!write_whole(line)) ++lost_;
  }

  // One write for the whole line: what the disk took only in part is cut back off, so the file holds whole lines.
  bool write_whole(std::string_view line) {
    const off_t before = ::lseek(fd_, 0, SEEK_END);
    for (;;) {
      const ssize_t n = ::write(fd_, line.data(), line.size());
      if (n >= 0 && static_cast<size_t>(n) == line.size()) return true;
      if (n < 0 && errno == EINTR) continue;
      if (n > 0 && (before < 0 || ::ftruncate(fd_, before) != 0)) torn_ = true;
      return false;
    }
  }

  bool ensure_open() {
    if (fd_ >= 0) return true;
    if (folder_ < 0) {
      auto folder = Folder::open_root(wanted_.parent_path(), Create::yes, FileKind::privateFile);
      if (!folder) return false;
      folder_ = ::open(folder->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder_ < 0) return false;
    }
    const std::string name = current_name();
    fd_ = open_regular(name);
    if (fd_ >= 0) return true;
    if (errno != ELOOP && errno != ENXIO && errno != EISDIR && errno != EWOULDBLOCK) return false;
    report_once(name);
    for (int i = 1; i <= kFreshNames && fd_ < 0; ++i) {
      const std::string fresh = fmt::format("{}-{}{}", wanted_.stem().string(), i, wanted_.extension().string());
      fd_ = open_regular(fresh);
      if (fd_ >= 0) set_current(wanted_.parent_path() / fresh);
    }
    return fd_ >= 0;
  }

  // Opens `name` for appending: never through a link, never waiting on a FIFO, only a regular file kept (errno
  // tells why not).
  int open_regular(const std::string& name) const {
    const int fd =
        ::openat(folder_, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      errno = EISDIR;
      return -1;
    }
    return fd;
  }

  void rotate() {
    ::close(fd_);
    fd_ = -1;
    const std::string name = current_name();
    const std::string old = name + ".1";
    struct stat status {};
    const bool oldIsFile = ::fstatat(folder_, old.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(status.st_mode);
    if (oldIsFile && ::renameat(folder_, name.c_str(), folder_, old.c_str()) == 0) return;
    // The old file's name is taken by something else: the log goes on beside it rather than growing for good.
    if (!oldIsFile) report_once(old);
    for (int i = 1; i <= kFreshNames; ++i) {
      const std::string fresh = fmt::format("{}-{}{}", wanted_.stem().string(), i, wanted_.extension().string());
      if (fresh == name) continue;
      const int fd = open_regular(fresh);
      if (fd < 0) continue;
      struct stat freshStatus {};
      if (::fstat(fd, &freshStatus) == 0 && freshStatus.st_size > 0 && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        continue;
      }
      fd_ = fd;
      set_current(wanted_.parent_path() / fresh);
      return;
    }
  }

  void report_once(const std::string& name) {
    if (reported_) return;
    reported_ = true;
    std::fprintf(stderr, "velmora: %s: не обычный файл, журнал пишется рядом под другим именем\n",
                 (wanted_.parent_path() / name).c_str());
  }

  std::string current_name() const { return file().filename().string(); }

  void set_current(fs::path file) {
    std::lock_guard guard(nameLock_);
    current_ = std::move(file);
  }

  const fs::path wanted_;
  mutable std::mutex nameLock_;
  fs::path current_;
  const std::size_t rotateAt_;
  int folder_ = -1;
  int fd_ = -1;
  std::size_t lost_ = 0;
  bool torn_ = false;
  bool reported_ = false;
};

}  // namespace

std::unique_ptr<LogFile> open_log_file(const fs::path& file, std::size_t rotateAt) {
  return std::make_unique<LinuxLogFile>(file, rotateAt);
}

}  // namespace velmora::platform
