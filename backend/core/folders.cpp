#include "core/folders.h"

namespace velmora {

Folders launcher_folders(const platform::KnownFolders& known) {
  Folders folders;
  folders.dataRoot = known.roamingAppData ? *known.roamingAppData / "Velmora" : std::filesystem::path("Velmora");
  folders.cacheRoot = known.localAppData ? *known.localAppData / "Velmora" : folders.dataRoot / "Velmora";
  return folders;
}

}  // namespace velmora
