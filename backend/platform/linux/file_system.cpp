#include "platform/file_system.h"

#include "platform/linux/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>

namespace velmora::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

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

// Opens `name` in `folder` for writing without following a link at the name and without blocking, and keeps it only
// when it is a regular file.
Result<FileHandle, std::error_code> open_for_writing_at(int folder, const char* name, int flags, unsigned mode,
                                                       bool keepContent = false) {
  FileHandle file(::openat(folder, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags,
                           static_cast<mode_t>(mode)));
  if (file.get() < 0) {
    // A link at the name answers ELOOP, a FIFO nobody reads or a socket ENXIO, a folder EISDIR.
    if (errno == ELOOP || errno == ENXIO || errno == EISDIR) return std::error_code(FileReadError::notRegularFile);
    return last_error();
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return last_error();
  if (!S_ISREG(status.st_mode)) return std::error_code(FileReadError::notRegularFile);
  // Only the opening had to be kept from waiting; the writes to a regular file are ordinary ones.
  const int statusFlags = ::fcntl(file.get(), F_GETFL);
  if (statusFlags < 0 || ::fcntl(file.get(), F_SETFL, statusFlags & ~O_NONBLOCK) != 0) return last_error();
  // Emptied only now, so that nothing but a regular file is ever cut.
  if (!(flags & O_EXCL) && !keepContent && status.st_size > 0 && ::ftruncate(file.get(), 0) != 0) return last_error();
  // A file for the owner alone stays so however it was found: others lose what an older copy let them do.
  if ((mode & 077u) == 0 && (status.st_mode & 077) != 0 &&
      ::fchmod(file.get(), static_cast<mode_t>(status.st_mode & 07700)) != 0) {
    return last_error();
  }
  return file;
}

Result<FileHandle, std::error_code> open_regular(const std::filesystem::path& file, struct stat& status,
                                                 bool followLinks = true) {
  FileHandle fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)));
  if (fd.get() < 0) {
    if (!followLinks && errno == ELOOP) return std::error_code(FileReadError::notRegularFile);
    return last_error();
  }
  if (::fstat(fd.get(), &status) != 0) return last_error();
  if (!S_ISREG(status.st_mode)) return std::error_code(FileReadError::notRegularFile);
  return fd;
}

// Whether `name` has the shape temporary_name gives.
bool is_temporary_name(std::string_view name) {
  constexpr size_t randomDigits = 16;
  constexpr std::string_view ending = ".tmp";
  constexpr size_t shortest = 1 + 1 + 1 + randomDigits + ending.size();
  if (name.size() < shortest || name[0] != '.' || !name.ends_with(ending)) return false;
  const size_t randomStart = name.size() - ending.size() - randomDigits;
  if (name[randomStart - 1] != '.') return false;
  const std::string_view random = name.substr(randomStart, randomDigits);
  return std::all_of(random.begin(), random.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

constexpr std::chrono::seconds kStaleTemporaryAge{60};

// Removes the temporaries that writers killed mid-write left in a folder: only regular files of the temporaries'
// shape, untouched for a minute (a live writer's is younger). A folder is looked through at most once a minute, so
// a burst of writes into a large folder lists it once.
void sweep_stale_temporaries(const std::filesystem::path& folderPath, int folder) {
  static std::mutex lock;
  static std::map<std::string, std::chrono::steady_clock::time_point> lastSweep;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard guard(lock);
    auto [last, first] = lastSweep.try_emplace(folderPath.string(), now);
    if (!first && now - last->second < kStaleTemporaryAge) return;
    last->second = now;
  }
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return;
  }
  const std::time_t staleBefore = std::time(nullptr) - kStaleTemporaryAge.count();
  while (const dirent* entry = ::readdir(entries)) {
    if (!is_temporary_name(entry->d_name)) continue;
    struct stat status {};
    if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        status.st_mtime < staleBefore) {
      ::unlinkat(folder, entry->d_name, 0);
    }
  }
  ::closedir(entries);
}

Result<void, std::error_code> write_content(int fd, const ContentWriter& content) {
  return content([fd](std::string_view bytes) { return write_all(fd, bytes); });
}

// A file without a name in `folder`, where the file system has them.
Result<FileHandle, std::error_code> open_unnamed(int folder, unsigned mode) {
  FileHandle file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (file.get() < 0) return last_error();
  return file;
}

// Writes the content into a file without a name and, once it is flushed, gives it a hidden unique name: a writer
// killed before that leaves nothing behind.
Result<std::string, std::error_code> write_unnamed_then_link(int folder, FileHandle file, const std::string& targetName,
                                                             const ContentWriter& content) {
  if (auto written = write_content(file.get(), content); !written) return written.error();
  if (::fsync(file.get()) != 0) return last_error();
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file.get());
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temporary = temporary_name(targetName);
    if (::linkat(AT_FDCWD, self, folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return temporary;
    if (errno != EEXIST) return last_error();
  }
  return last_error();
}

// Writes the content into a new file created exclusively under a hidden unique name.
Result<std::string, std::error_code> write_named(int folder, const std::string& targetName,
                                                 const ContentWriter& content, unsigned mode, bool exactMode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temporary = temporary_name(targetName);
    auto file = open_for_writing_at(folder, temporary.c_str(), O_EXCL, mode);
    if (!file && file.error() == std::errc::file_exists) continue;
    if (!file) return file.error();
    auto fail = [&](std::error_code error) -> Result<std::string, std::error_code> {
      ::unlinkat(folder, temporary.c_str(), 0);
      return error;
    };
    if (exactMode && ::fchmod(file->get(), static_cast<mode_t>(mode)) != 0) return fail(last_error());
    if (auto written = write_content(file->get(), content); !written) return fail(written.error());
    if (::fsync(file->get()) != 0) return fail(last_error());
    if (auto error = file->close()) return fail(error);
    return temporary;
  }
  return std::error_code(EEXIST, std::system_category());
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

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

int FileHandle::release() { return std::exchange(fd_, -1); }

std::error_code FileHandle::close() {
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 ? std::error_code{} : last_error();
}

Result<FileHandle, std::error_code> open_file_for_writing(const std::filesystem::path& file, ExistingFile existing,
                                                          unsigned mode) {
  return open_for_writing_at(AT_FDCWD, file.c_str(), existing == ExistingFile::refused ? O_EXCL : 0, mode,
                             existing == ExistingFile::kept);
}

Result<FileHandle, std::error_code> open_file_for_reading(const std::filesystem::path& file, bool followLinks) {
  struct stat status {};
  return open_regular(file, status, followLinks);
}

Result<void, std::error_code> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                           bool ownerOnly) {
  return replace_file_streamed(target, ownerOnly, [bytes](const ByteSink& write) { return write(bytes); });
}

Result<void, std::error_code> replace_file_streamed(const std::filesystem::path& target, bool ownerOnly,
                                                    const ContentWriter& content) {
  const std::filesystem::path folderPath = target.has_parent_path() ? target.parent_path() : ".";
  FileHandle folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return last_error();
  return replace_at(folder.get(), folderPath, target.filename().string(), ownerOnly ? 0600 : 0666, false, content);
}

Result<void, std::error_code> replace_at(int folder, const std::filesystem::path& folderPath,
                                         const std::string& targetName, unsigned mode, bool exactMode,
                                         const ContentWriter& content) {
  sweep_stale_temporaries(folderPath, folder);
  // A file rewritten keeps the stricter of its own mode and the one its content asks for.
  struct stat existing {};
  if (exactMode && ::fstatat(folder, targetName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(existing.st_mode)) {
    // The owner keeps reading and writing it: the launcher reads back what it wrote.
    mode = (mode & static_cast<unsigned>(existing.st_mode) & 0777u) | 0600u;
  }

  // The content is written once: into an unnamed file where the file system has them, else into a named one.
  auto unnamed = open_unnamed(folder, mode);
  if (unnamed && exactMode && ::fchmod(unnamed->get(), static_cast<mode_t>(mode)) != 0) return last_error();
  auto temporary = unnamed ? write_unnamed_then_link(folder, std::move(*unnamed), targetName, content)
                           : write_named(folder, targetName, content, mode, exactMode);
  if (!temporary) return temporary.error();
  if (::renameat(folder, temporary->c_str(), folder, targetName.c_str()) != 0) {
    const std::error_code error = last_error();
    ::unlinkat(folder, temporary->c_str(), 0);
    return error;
  }
  if (::fsync(folder) != 0) return last_error();
  return {};
}

Result<void, std::error_code> flush_folder(const std::filesystem::path& folder) {
  FileHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  if (::fsync(fd.get()) != 0) return last_error();
  return {};
}

Result<std::string, std::error_code> read_regular_file(const std::filesystem::path& file, size_t maxBytes) {
  struct stat status {};
  auto fd = open_regular(file, status);
  if (!fd) return fd.error();
  return read_whole(fd->get(), status, maxBytes);
}

Result<std::string, std::error_code> read_whole(int fd, const struct stat& status, size_t maxBytes) {
  if (status.st_size > 0 && static_cast<unsigned long long>(status.st_size) > maxBytes) {
    return std::error_code(FileReadError::tooLarge);
  }
  // The size only decides the first read; the file may grow or shrink while it is read.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(status.st_size));
  char buffer[1 << 16];
  for (;;) {
    auto got = read_some(fd, buffer, sizeof buffer);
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
  auto fd = open_regular(file, status);
  if (!fd) return fd.error();
  return read_tail(fd->get(), status, lastBytes, pieceBytes, piece);
}

Result<void, std::error_code> read_tail(int fd, const struct stat& status, size_t lastBytes, size_t pieceBytes,
                                        const std::function<bool(std::string_view)>& piece) {
  const size_t size = status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
  size_t left = std::min(size, lastBytes);
  if (left < size && ::lseek(fd, static_cast<off_t>(size - left), SEEK_SET) < 0) return last_error();
  std::string buffer(std::max<size_t>(1, std::min(pieceBytes, left)), '\0');
  while (left > 0) {
    auto got = read_some(fd, buffer.data(), std::min(buffer.size(), left));
    if (!got) return got.error();
    if (*got == 0) break;
    left -= *got;
    if (!piece(std::string_view(buffer.data(), *got))) break;
  }
  return {};
}

Result<FileHandle, std::error_code> open_file_for_writing_at(int folder, const char* name, ExistingFile existing,
                                                             unsigned mode) {
  return open_for_writing_at(folder, name, existing == ExistingFile::refused ? O_EXCL : 0, mode,
                             existing == ExistingFile::kept);
}

}  // namespace velmora::platform
