#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::platform {

// The launcher's installed tree is one folder holding bin/velmora and share/velmora; the program finds its data
// relative to itself, so the tree may live anywhere.
std::filesystem::path program_in_tree(const std::filesystem::path& tree);

// The list of every file the installer laid out in a tree (one relative name a line, this list itself left out).
std::filesystem::path install_manifest_in_tree(const std::filesystem::path& tree);

// Whether `tree` is a launcher's own installed tree and nothing else: it holds exactly the files its install
// manifest names, no other file, folder or link, and it is not a shared prefix (/usr, /usr/local, /opt, ~/.local).
// The error is the reason it is not.
Result<void, std::string> check_launcher_tree(const std::filesystem::path& tree);

// The tree of the running launcher, if it may replace it; otherwise the reason it may not (a build that leaves
// updates to the package manager, a program not started from an installed tree, a folder it cannot write).
Result<std::filesystem::path, std::string> locate_update_tree();

// A downloaded package: a file without a name in the folder it was made in, gone with the object or the process.
class PackageFile {
 public:
  static Result<PackageFile, std::string> create(const std::filesystem::path& folder);

  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&& other) noexcept;
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;
  ~PackageFile();

  Result<void, std::string> append(std::string_view bytes);
  std::size_t size() const { return size_; }
  // A descriptor of its own on the whole file, read from the start; the caller closes it.
  Result<int, std::string> open_for_reading() const;
  // The whole content mapped read-only (the pages come from the file, not the heap), for checks that need it at once.
  Result<void, std::string> with_content(const std::function<Result<void, std::string>(std::string_view)>& use) const;

 private:
  explicit PackageFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::size_t size_ = 0;
};

// The most an update package may unpack to, and how many entries it may hold.
struct UnpackLimits {
  std::size_t totalBytes = std::size_t{1} << 30;
  std::size_t entries = 20000;
};

// Unpacks a verified package (a zip of the installed tree) into `folder`, which must exist and be empty, one piece
// of an entry at a time. Refuses absolute names, `..`, links of any kind, device files and anything but files and
// folders.
Result<void, std::string> unpack_update_package(const PackageFile& package, const std::filesystem::path& folder,
                                                const UnpackLimits& limits = {});

// An installed update whose old tree waits beside it until the new program has started; its lock on the tree's
// parent folder is held as long as the object lives (and ends with an exec).
class SwappedUpdate {
 public:
  SwappedUpdate(int lockFd, std::filesystem::path tree, std::filesystem::path oldTree);
  SwappedUpdate(SwappedUpdate&& other) noexcept;
  SwappedUpdate& operator=(SwappedUpdate&&) = delete;
  SwappedUpdate(const SwappedUpdate&) = delete;
  ~SwappedUpdate();

  const std::filesystem::path& old_tree() const { return oldTree_; }
  // The new program did not start: the old tree goes back in one exchange and the new one is removed.
  Result<void, std::string> roll_back();
  // The old tree is no longer needed.
  void remove_old_tree();

 private:
  int lockFd_;
  std::filesystem::path tree_;
  std::filesystem::path oldTree_;
};

// Unpacks the package beside `tree`, checks that its program is an executable answering `--version` with
// `version`, that both trees are launcher trees, and swaps the new one in with one atomic exchange of the two
// folders. Killed at any moment, it leaves `tree` either the old tree or the new one, whole; what it leaves beside
// it is removed by `repair_interrupted_update`.
Result<SwappedUpdate, std::string> install_update_package(const PackageFile& package,
                                                          const std::filesystem::path& tree,
                                                          const std::string& version);

// Removes the unpacked or replaced trees an interrupted install left beside `tree`, unless an install is running.
void repair_interrupted_update(const std::filesystem::path& tree);

// Replaces this process with the tree's program, given the arguments this process was started with. Returns only
// when that fails, with the reason.
std::string restart_launcher(const std::filesystem::path& tree);

}  // namespace velmora::platform
