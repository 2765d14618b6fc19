#pragma once

#include <filesystem>
#include <optional>

namespace velmora::platform {

// The user's folders and the environment values the launcher builds its own places from; any may be unknown.
struct KnownFolders {
  std::optional<std::filesystem::path> roamingAppData;
  std::optional<std::filesystem::path> localAppData;
  std::optional<std::filesystem::path> pictures;
  std::optional<std::filesystem::path> programFiles;
  std::optional<std::filesystem::path> programFilesX86;
};

KnownFolders read_known_folders();

// A path named by an environment variable (unset or empty: none), read as the system keeps it: wide on Windows, where
// the narrow environment is in the ANSI code page.
std::optional<std::filesystem::path> environment_path(const char* name);

}  // namespace velmora::platform
