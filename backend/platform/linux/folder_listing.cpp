#include "platform/folder_listing.h"

#include <unistd.h>

#include "platform/linux/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace velmora::platform {
namespace {

struct CloseFolder {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

FolderEntry::Kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FolderEntry::Kind::regular;
  if (S_ISDIR(mode)) return FolderEntry::Kind::folder;
  return FolderEntry::Kind::other;
}

}  // namespace

Result<std::vector<FolderEntry>, std::error_code> list_folder(const std::filesystem::path& folder,
                                                              EntryDetails details) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::error_code(errno, std::system_category());
  auto entries = list_at(fd, details);
  ::close(fd);
  return entries;
}

Result<std::vector<FolderEntry>, std::error_code> list_at(int folder, EntryDetails details) {
  // The listing reads through a descriptor of its own, so the caller's keeps its position.
  const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return std::error_code(errno, std::system_category());
  std::unique_ptr<DIR, CloseFolder> listing(::fdopendir(own));
  if (!listing) {
    const std::error_code error(errno, std::system_category());
    ::close(own);
    return error;
  }
  const int folderFd = ::dirfd(listing.get());
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) return std::error_code(errno, std::system_category());
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    FolderEntry item{.name = entry->d_name};
    if (details == EntryDetails::kindOnly && entry->d_type != DT_UNKNOWN) {
      item.kind = entry->d_type == DT_REG   ? FolderEntry::Kind::regular
                  : entry->d_type == DT_DIR ? FolderEntry::Kind::folder
                                            : FolderEntry::Kind::other;
    } else {
      struct stat info {};
      if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      item.kind = kind_of(info.st_mode);
      item.size = static_cast<std::uint64_t>(info.st_size);
      item.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    }
    entries.push_back(std::move(item));
  }
  return entries;
}

}  // namespace velmora::platform
