#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/self_update.h"

namespace velmora::platform {
namespace {

std::string system_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Result<PackageFile, std::string> PackageFile::create(const std::filesystem::path& folder) {
  // Unnamed, so nothing of it outlives the process; beside the tree, so it never fills a memory-backed /tmp.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string pattern = (folder / ".velmora-package-XXXXXX").string();
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
  }
  if (fd < 0) return err(system_text("не удалось создать файл для обновления в " + folder.string()));
  return PackageFile(fd);
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PackageFile::~PackageFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void, std::string> PackageFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (written < 0) {
      if (errno == EINTR) continue;
      return err(system_text("не удалось записать обновление"));
    }
    size_ += static_cast<std::size_t>(written);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<int, std::string> PackageFile::open_for_reading() const {
  // A fresh open of the same file has an offset of its own, so readers never disturb each other.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(system_text("не удалось прочитать обновление"));
  return fd;
}

Result<void, std::string> PackageFile::with_content(
    const std::function<Result<void, std::string>(std::string_view)>& use) const {
  if (size_ == 0) return use({});
  void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
  if (mapped == MAP_FAILED) return err(system_text("не удалось прочитать обновление"));
  auto result = use(std::string_view(static_cast<const char*>(mapped), size_));
  ::munmap(mapped, size_);
  return result;
}

}  // namespace velmora::platform
