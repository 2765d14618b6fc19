#include "platform/known_folders.h"

#include <glib.h>

#include <cstdlib>

namespace velmora::platform {
namespace {

std::optional<std::filesystem::path> folder(const char* path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::filesystem::path(path);
}

std::optional<std::filesystem::path> environment_folder(const char* name) { return folder(std::getenv(name)); }

}  // namespace

KnownFolders read_known_folders() {
  return {
      .roamingAppData = folder(g_get_user_config_dir()),
      .localAppData = folder(g_get_user_data_dir()),
      .pictures = folder(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)),
      .programFiles = environment_folder("ProgramFiles"),
      .programFilesX86 = environment_folder("ProgramFiles(x86)"),
  };
}

}  // namespace velmora::platform
