#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velmora::platform {

// The launcher's installed tree is one folder holding bin/velmora and share/velmora; the program finds its data
// relative to itself, so the tree may live anywhere.
std::filesystem::path program_in_tree(const std::filesystem::path& tree);

// The tree of the running launcher, if it may replace it; otherwise the reason it may not (a build that leaves
// updates to the package manager, a program not started from an installed tree, a folder it cannot write).
Result<std::filesystem::path, std::string> locate_update_tree();

// The most an update package may unpack to, and how many entries it may hold.
struct UnpackLimits {
  std::size_t totalBytes = std::size_t{1} << 30;
  std::size_t entries = 20000;
};

// Unpacks a verified package (a zip of the installed tree) into `folder`, which must exist and be empty. Refuses
// absolute names, `..`, links that lead out of the folder, device files and anything but files, folders and links.
Result<void, std::string> unpack_update_package(std::string_view package, const std::filesystem::path& folder,
                                                const UnpackLimits& limits = {});

// Unpacks the package beside `tree` and swaps it in with one atomic exchange of the two folders, then removes the
// old tree. Killed at any moment, it leaves `tree` either the old tree or the new one, whole; what it leaves
// beside it is removed by `repair_interrupted_update`.
Result<void, std::string> install_update_package(std::string_view package, const std::filesystem::path& tree);

// Removes the unpacked or replaced trees an interrupted install left beside `tree`, unless an install is running.
void repair_interrupted_update(const std::filesystem::path& tree);

// Replaces this process with the tree's program, given the arguments this process was started with. Returns only
// when that fails, with the reason.
std::string restart_launcher(const std::filesystem::path& tree);

}  // namespace velmora::platform
