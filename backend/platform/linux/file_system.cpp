#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace velmora::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  std::error_code close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code{} : last_error();
  }

 private:
  int fd_;
};

class FileReadCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "velmora.file_read"; }
  std::string message(int code) const override {
    switch (static_cast<FileReadError>(code)) {
      case FileReadError::notRegularFile:
        return "это не обычный файл";
      case FileReadError::tooLarge:
        return "файл слишком велик";
    }
    return "ошибка чтения файла";
  }
};

Result<void, std::error_code> write_all(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// ".NAME.XXXXXXXXXXXXXXXX.tmp": hidden, unique per write, and recognisably the target's.
std::string temporary_name(const std::string& targetName) {
  unsigned long long random = 0;
  if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static std::atomic<unsigned long long> counter{0};
    random = (static_cast<unsigned long long>(::getpid()) << 32) ^ ++counter;
  }
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", random);
  return "." + targetName + suffix;
}

// Opens a file for reading without blocking on a FIFO or a device, and only when it is a regular file.
Result<int, std::error_code> open_regular(const std::filesystem::path& file, struct stat& status) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return last_error();
  if (::fstat(fd, &status) != 0) {
    std::error_code error = last_error();
    ::close(fd);
    return error;
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return std::error_code(FileReadError::notRegularFile);
  }
  return fd;
}

Result<size_t, std::error_code> read_some(int fd, char* into, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, into, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return last_error();
  }
}

}  // namespace

std::error_code make_error_code(FileReadError error) {
  static const FileReadCategory category;
  return {static_cast<int>(error), category};
}

Result<void, std::error_code> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                           bool ownerOnly) {
  return replace_file_streamed(target, ownerOnly, [bytes](const ByteSink& write) { return write(bytes); });
}

Result<void, std::error_code> replace_file_streamed(const std::filesystem::path& target, bool ownerOnly,
                                                    const ContentWriter& content) {
  const std::filesystem::path folderPath = target.has_parent_path() ? target.parent_path() : ".";
  FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return last_error();
  const std::string targetName = target.filename().string();
  const mode_t mode = ownerOnly ? 0600 : 0666;

  std::string temporary;
  int created = -1;
  for (int attempt = 0; attempt < 16 && created < 0; ++attempt) {
    temporary = temporary_name(targetName);
    created = ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (created < 0 && errno != EEXIST) return last_error();
  }
  if (created < 0) return last_error();
  FileDescriptor file(created);

  auto fail = [&](std::error_code error) -> Result<void, std::error_code> {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return error;
  };
  const ByteSink write = [&file](std::string_view bytes) { return write_all(file.get(), bytes); };
  if (auto written = content(write); !written) return fail(written.error());
  if (::fsync(file.get()) != 0) return fail(last_error());
  if (auto error = file.close()) return fail(error);
  if (::renameat(folder.get(), temporary.c_str(), folder.get(), targetName.c_str()) != 0) return fail(last_error());
  if (::fsync(folder.get()) != 0) return last_error();
  return {};
}

Result<void, std::error_code> flush_folder(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  if (::fsync(fd.get()) != 0) return last_error();
  return {};
}

Result<std::string, std::error_code> read_regular_file(const std::filesystem::path& file, size_t maxBytes) {
  struct stat status {};
  auto opened = open_regular(file, status);
  if (!opened) return opened.error();
  FileDescriptor fd(*opened);
  if (status.st_size > 0 && static_cast<unsigned long long>(status.st_size) > maxBytes) {
    return std::error_code(FileReadError::tooLarge);
  }
  // The size only decides the first read; the file may grow or shrink while it is read.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(status.st_size));
  char buffer[1 << 16];
  for (;;) {
    auto got = read_some(fd.get(), buffer, sizeof buffer);
    if (!got) return got.error();
    if (*got == 0) return bytes;
    if (bytes.size() + *got > maxBytes) return std::error_code(FileReadError::tooLarge);
    bytes.append(buffer, *got);
  }
}

Result<void, std::error_code> read_regular_file_in_pieces(const std::filesystem::path& file, size_t pieceBytes,
                                                          const std::function<bool(std::string_view)>& piece) {
  return read_regular_file_tail_in_pieces(file, SIZE_MAX, pieceBytes, piece);
}

Result<void, std::error_code> read_regular_file_tail_in_pieces(const std::filesystem::path& file, size_t lastBytes,
                                                               size_t pieceBytes,
                                                               const std::function<bool(std::string_view)>& piece) {
  struct stat status {};
  auto opened = open_regular(file, status);
  if (!opened) return opened.error();
  FileDescriptor fd(*opened);
  const size_t size = status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
  size_t left = std::min(size, lastBytes);
  if (left < size && ::lseek(fd.get(), static_cast<off_t>(size - left), SEEK_SET) < 0) return last_error();
  std::string buffer(std::max<size_t>(1, std::min(pieceBytes, left)), '\0');
  while (left > 0) {
    auto got = read_some(fd.get(), buffer.data(), std::min(buffer.size(), left));
    if (!got) return got.error();
    if (*got == 0) break;
    left -= *got;
    if (!piece(std::string_view(buffer.data(), *got))) break;
  }
  return {};
}

}  // namespace velmora::platform
