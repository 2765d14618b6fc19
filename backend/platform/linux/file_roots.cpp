#include "platform/file_roots.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/linux/descriptors.h"

namespace velmora::platform {

struct Folder::Native {
  explicit Native(int descriptor) : fd(descriptor) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() { ::close(fd); }
  int fd;
};

namespace {

namespace fs = std::filesystem;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

std::error_code system_error(int code) { return {code, std::system_category()}; }

// The plain names of a relative path; "." parts are dropped, anything that could leave the folder refused.
Result<std::vector<std::string>, std::error_code> names_of(const fs::path& relative) {
  std::vector<std::string> names;
  if (relative.has_root_path()) return std::error_code(FileAccessError::outside);
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == ".." || name.find('/') != std::string::npos) return std::error_code(FileAccessError::outside);
    names.push_back(name);
  }
  return names;
}

// Why an open of a name that had to be a folder failed: a link says so, anything else but a folder is the wrong type.
std::error_code folder_open_error(int folder, const std::string& name, int code) {
  if (code == ELOOP) return FileAccessError::link;
  if (code == ENOTDIR) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
      return FileAccessError::link;
    }
    return FileAccessError::wrongType;
  }
  return system_error(code);
}

// The kernel's own walk beneath a folder: no link, no "..", no crossing out. Answers ENOSYS where it is missing.
int open_beneath_kernel(int folder, const std::string& relative) {
  static std::atomic<bool> missing{false};
  if (missing.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(kFolderFlags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EINTR || errno == EAGAIN) continue;
    if (errno == ENOSYS || errno == EPERM) missing.store(true, std::memory_order_relaxed);
    return -1;
  }
}

// Opens the folder `names` beneath `start`, one name at a time without following a link, making missing ones
// when asked.
Result<int, std::error_code> walk(int start, const std::vector<std::string>& names, size_t count, Create create,
                                  unsigned folderMode) {
  if (count == 0) {
    const int self = ::openat(start, ".", kFolderFlags);
    if (self < 0) return system_error(errno);
    return self;
  }
  if (create == Create::no) {
    std::string joined;
    for (size_t i = 0; i < count; ++i) joined += (i ? "/" : "") + names[i];
    const int fd = open_beneath_kernel(start, joined);
    if (fd >= 0) return fd;
    if (errno == ELOOP || errno == EXDEV) return std::error_code(FileAccessError::link);
    if (errno != ENOSYS && errno != ENOTDIR && errno != ENOENT) return system_error(errno);
  }
  int current = -1;
  for (size_t i = 0; i < count; ++i) {
    const int base = current < 0 ? start : current;
    int next = ::openat(base, names[i].c_str(), kFolderFlags);
    if (next < 0 && errno == ENOENT && create == Create::yes) {
      if (::mkdirat(base, names[i].c_str(), static_cast<mode_t>(folderMode)) != 0 && errno != EEXIST) {
        const int code = errno;
        if (current >= 0) ::close(current);
        return system_error(code);
      }
      next = ::openat(base, names[i].c_str(), kFolderFlags);
    }
    if (next < 0) {
      const std::error_code error = folder_open_error(base, names[i], errno);
      if (current >= 0) ::close(current);
      return error;
    }
    if (current >= 0) ::close(current);
    current = next;
  }
  return current;
}

// A name's folder held open, and the name itself.
struct Parent {
  std::shared_ptr<const Folder::Native> folder;
  std::string name;
};

FileError error_at(const fs::path& file, std::error_code code) { return {code, file}; }

// The folder holding `relative` beneath `folder`, and its last name; the name must not be empty.
Result<Parent, FileError> parent_of(const std::shared_ptr<const Folder::Native>& folder, const fs::path& base,
                                    const fs::path& relative, Create create, FileKind kind) {
  const fs::path file = base / relative;
  auto names = names_of(relative);
  if (!names) return error_at(file, names.error());
  if (names->empty()) return error_at(file, FileAccessError::outside);
  if (names->size() == 1) return Parent{folder, names->back()};
  auto opened = walk(folder->fd, *names, names->size() - 1, create, mode_for(kind, true));
  if (!opened) return error_at(file, opened.error());
  return Parent{std::make_shared<const Folder::Native>(*opened), names->back()};
}

Result<int, std::error_code> open_regular_at(int folder, const std::string& name, struct stat& status) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return std::error_code(FileAccessError::link);
    if (errno == ENXIO) return std::error_code(FileReadError::notRegularFile);
    return system_error(errno);
  }
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const std::error_code error = S_ISREG(status.st_mode) ? system_error(errno) : FileReadError::notRegularFile;
    ::close(fd);
    return error;
  }
  return fd;
}

Result<void, std::error_code> remove_contents(int folder) {
  auto entries = list_at(folder, EntryDetails::kindOnly);
  if (!entries) return entries.error();
  for (const FolderEntry& entry : *entries) {
    if (entry.kind == FolderEntry::Kind::folder) {
      const int inner = ::openat(folder, entry.name.c_str(), kFolderFlags);
      if (inner >= 0) {
        auto removed = remove_contents(inner);
        ::close(inner);
        if (!removed) return removed;
      }
      if (::unlinkat(folder, entry.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return system_error(errno);
    } else if (::unlinkat(folder, entry.name.c_str(), 0) != 0 && errno != ENOENT) {
      return system_error(errno);
    }
  }
  return {};
}

}  // namespace

Result<Folder, FileError> Folder::open_root(const fs::path& path, Create create, FileKind kind) {
  std::error_code error;
  const fs::path full = fs::absolute(path, error).lexically_normal();
  if (error) return error_at(path, error);
  // The root is taken as the player set it up: links on the way to it are followed, once.
  int current = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) return error_at(full, system_error(errno));
  for (const fs::path& part : full.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    int next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create == Create::yes) {
      if (::mkdirat(current, name.c_str(), static_cast<mode_t>(mode_for(kind, true))) != 0 && errno != EEXIST) {
        const int code = errno;
        ::close(current);
        return error_at(full, system_error(code));
      }
      next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    }
    const int code = errno;
    ::close(current);
    if (next < 0) return error_at(full, code == ENOTDIR ? std::error_code(FileAccessError::wrongType) : system_error(code));
    current = next;
  }
  return Folder(std::make_shared<const Native>(current), full);
}

Result<Folder, FileError> Folder::folder(const RelativeName& relative, Create create, FileKind kind) const {
  const fs::path full = (path_ / relative).lexically_normal();
  auto names = names_of(relative);
  if (!names) return error_at(full, names.error());
  if (names->empty()) return *this;
  auto opened = walk(native_->fd, *names, names->size(), create, mode_for(kind, true));
  if (!opened) return error_at(full, opened.error());
  return Folder(std::make_shared<const Native>(*opened), full);
}

Result<EntryType, FileError> Folder::type(const RelativeName& relative) const {
  auto parent = parent_of(native_, path_, relative, Create::no, FileKind::sharedFile);
  if (!parent) {
    if (parent.error().code == std::errc::no_such_file_or_directory) return EntryType::missing;
    return parent.error();
  }
  struct stat status {};
  if (::fstatat(parent->folder->fd, parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return EntryType::missing;
    return error_at(path_ / relative, system_error(errno));
  }
  if (S_ISREG(status.st_mode)) return EntryType::regular;
  if (S_ISDIR(status.st_mode)) return EntryType::folder;
  if (S_ISLNK(status.st_mode)) return EntryType::link;
  return EntryType::other;
}

Result<FolderEntry, FileError> Folder::entry(const RelativeName& relative) const {
  auto parent = parent_of(native_, path_, relative, Create::no, FileKind::sharedFile);
  if (!parent) return parent.error();
  struct stat status {};
  if (::fstatat(parent->folder->fd, parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return error_at(path_ / relative, system_error(errno));
  }
  FolderEntry entry{.name = parent->name};
  entry.kind = S_ISREG(status.st_mode)   ? FolderEntry::Kind::regular
               : S_ISDIR(status.st_mode) ? FolderEntry::Kind::folder
                                         : FolderEntry::Kind::other;
  entry.size = static_cast<std::uint64_t>(status.st_size);
  entry.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  return entry;
}

Result<std::string, FileError> Folder::read(const RelativeName& relative, size_t maxBytes) const {
  auto file = open_for_reading(relative);
  if (!file) return file.error();
  struct stat status {};
  if (::fstat(file->get(), &status) != 0) return error_at(path_ / relative, system_error(errno));
  auto bytes = read_whole(file->get(), status, maxBytes);
  if (!bytes) return error_at(path_ / relative, bytes.error());
  return std::move(*bytes);
}

Result<void, FileError> Folder::read_in_pieces(const RelativeName& relative, size_t pieceBytes, size_t lastBytes,
                                               const std::function<bool(std::string_view)>& piece) const {
  auto file = open_for_reading(relative);
  if (!file) return file.error();
  struct stat status {};
  if (::fstat(file->get(), &status) != 0) return error_at(path_ / relative, system_error(errno));
  if (auto read = read_tail(file->get(), status, lastBytes, pieceBytes, piece); !read) {
    return error_at(path_ / relative, read.error());
  }
  return {};
}

Result<FileHandle, FileError> Folder::open_for_reading(const RelativeName& relative) const {
  auto parent = parent_of(native_, path_, relative, Create::no, FileKind::sharedFile);
  if (!parent) return parent.error();
  struct stat status {};
  auto fd = open_regular_at(parent->folder->fd, parent->name, status);
  if (!fd) return error_at(path_ / relative, fd.error());
  return FileHandle(*fd);
}

Result<FileHandle, FileError> Folder::open_for_writing(const RelativeName& relative, ExistingFile existing,
                                                       FileKind kind) const {
  auto parent = parent_of(native_, path_, relative, Create::yes, kind);
  if (!parent) return parent.error();
  auto file = open_file_for_writing_at(parent->folder->fd, parent->name.c_str(), existing, mode_for(kind, false));
  if (!file) return error_at(path_ / relative, file.error());
  return std::move(*file);
}

Result<void, FileError> Folder::write(const RelativeName& relative, std::string_view bytes, FileKind kind) const {
  return write_streamed(relative, kind, [bytes](const ByteSink& sink) { return sink(bytes); });
}

Result<void, FileError> Folder::write_streamed(const RelativeName& relative, FileKind kind,
                                               const ContentWriter& content) const {
  auto parent = parent_of(native_, path_, relative, Create::yes, kind);
  if (!parent) return parent.error();
  const fs::path file = path_ / relative;
  struct stat status {};
  if (::fstatat(parent->folder->fd, parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(status.st_mode)) {
    return error_at(file, FileAccessError::wrongType);
  }
  if (auto written = replace_at(parent->folder->fd, file.parent_path(), parent->name, mode_for(kind, false), true,
                                content);
      !written) {
    return error_at(file, written.error());
  }
  return {};
}

Result<bool, FileError> Folder::remove(const RelativeName& relative) const {
  auto parent = parent_of(native_, path_, relative, Create::no, FileKind::sharedFile);
  if (!parent) {
    if (parent.error().code == std::errc::no_such_file_or_directory) return false;
    return parent.error();
  }
  const int fd = parent->folder->fd;
  if (::unlinkat(fd, parent->name.c_str(), 0) == 0) return true;
  if (errno == EISDIR && ::unlinkat(fd, parent->name.c_str(), AT_REMOVEDIR) == 0) return true;
  if (errno == ENOENT) return false;
  return error_at(path_ / relative, system_error(errno));
}

Result<bool, FileError> Folder::remove_tree(const RelativeName& relative) const {
  auto parent = parent_of(native_, path_, relative, Create::no, FileKind::sharedFile);
  if (!parent) {
    if (parent.error().code == std::errc::no_such_file_or_directory) return false;
    return parent.error();
  }
  const int fd = parent->folder->fd;
  const int inner = ::openat(fd, parent->name.c_str(), kFolderFlags);
  if (inner < 0) {
    // Not a folder (a link among them): removed as a name.
    if (errno == ENOENT) return false;
    if (::unlinkat(fd, parent->name.c_str(), 0) == 0) return true;
    if (errno == ENOENT) return false;
    return error_at(path_ / relative, system_error(errno));
  }
  auto emptied = remove_contents(inner);
  ::close(inner);
  if (!emptied) return error_at(path_ / relative, emptied.error());
  if (::unlinkat(fd, parent->name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return error_at(path_ / relative, system_error(errno));
  }
  return true;
}

Result<void, FileError> Folder::rename(const RelativeName& from, const Folder& target, const RelativeName& to) const {
  auto source = parent_of(native_, path_, from, Create::no, FileKind::sharedFile);
  if (!source) return source.error();
  auto destination = parent_of(target.native_, target.path_, to, Create::yes, FileKind::sharedFile);
  if (!destination) return destination.error();
  if (::renameat(source->folder->fd, source->name.c_str(), destination->folder->fd, destination->name.c_str()) != 0) {
    return error_at(path_ / from, system_error(errno));
  }
  return {};
}

Result<std::vector<FolderEntry>, FileError> Folder::list(const RelativeName& relative, EntryDetails details) const {
  auto folder = this->folder(relative);
  if (!folder) return folder.error();
  auto entries = list_at(folder->native_->fd, details);
  if (!entries) return error_at(folder->path_, entries.error());
  return std::move(*entries);
}

Result<void, FileError> Folder::flush() const {
  if (::fsync(native_->fd) != 0) return error_at(path_, system_error(errno));
  return {};
}

}  // namespace velmora::platform
