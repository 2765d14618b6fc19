#pragma once

#include <filesystem>

#include "platform/known_folders.h"

namespace velmora {

// The launcher's own places on disk. None is created up front: whoever first writes into one creates it.
struct Folders {
  std::filesystem::path dataRoot;
  std::filesystem::path cacheRoot;

  std::filesystem::path settingsFile() const { return dataRoot / "settings.json"; }
  std::filesystem::path profiles() const { return dataRoot / "profiles"; }
  std::filesystem::path userMods() const { return dataRoot / "user-mods"; }
  std::filesystem::path thumbnails() const { return cacheRoot / "thumbnails"; }
};

Folders launcher_folders(const platform::KnownFolders& known);

}  // namespace velmora
