#include "platform/self_update.h"

namespace velmora::platform {
namespace {

// A Windows release is put in place by its installer, which this build does not have yet (docs/windows.md): the
// launcher never replaces itself here, and says so wherever an update would be installed.
std::string no_installer() {
  return "сборка для Windows не обновляет себя сама: установщик обновлений ещё не собран для Windows";
}

}  // namespace

std::filesystem::path program_in_tree(const std::filesystem::path& tree) { return tree / "bin" / "velmora.exe"; }

std::filesystem::path install_manifest_in_tree(const std::filesystem::path& tree) {
  return tree / "share" / "velmora" / "install-manifest";
}

Result<void, std::string> check_launcher_tree(const std::filesystem::path&) { return err(no_installer()); }

Result<std::filesystem::path, std::string> locate_update_tree() { return err(no_installer()); }

Result<PackageFile, std::string> PackageFile::create(const std::filesystem::path&) { return err(no_installer()); }

PackageFile::PackageFile(PackageFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
  fd_ = other.fd_;
  size_ = other.size_;
  other.fd_ = -1;
  return *this;
}

PackageFile::~PackageFile() = default;

Result<void, std::string> PackageFile::append(std::string_view) { return err(no_installer()); }

Result<int, std::string> PackageFile::open_for_reading() const { return err(no_installer()); }

Result<void, std::string> PackageFile::with_content(
    const std::function<Result<void, std::string>(std::string_view)>&) const {
  return err(no_installer());
}

Result<void, std::string> unpack_update_package(const PackageFile&, const std::filesystem::path&, const UnpackLimits&) {
  return err(no_installer());
}

SwappedUpdate::SwappedUpdate(int lockFd, std::filesystem::path tree, std::filesystem::path oldTree)
    : lockFd_(lockFd), tree_(std::move(tree)), oldTree_(std::move(oldTree)) {}

SwappedUpdate::SwappedUpdate(SwappedUpdate&& other) noexcept
    : lockFd_(other.lockFd_), tree_(std::move(other.tree_)), oldTree_(std::move(other.oldTree_)) {
  other.lockFd_ = -1;
}

SwappedUpdate::~SwappedUpdate() = default;

Result<void, std::string> SwappedUpdate::roll_back() { return err(no_installer()); }

void SwappedUpdate::remove_old_tree() {}

Result<SwappedUpdate, std::string> install_update_package(const PackageFile&, const std::filesystem::path&,
                                                          const std::string&) {
  return err(no_installer());
}

void repair_interrupted_update(const std::filesystem::path&) {}

std::string restart_launcher(const std::filesystem::path&) { return no_installer(); }

}  // namespace velmora::platform
