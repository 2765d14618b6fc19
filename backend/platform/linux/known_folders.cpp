#include "platform/known_folders.h"

#include <glib.h>

#include <cstdlib>

namespace velmora::platform {
namespace {

std::optional<std::filesystem::path> folder(const char* path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace

std::optional<std::filesystem::path> environment_path(const char* name) { return folder(std::getenv(name)); }

KnownFolders read_known_folders() {
  return {
      .roamingAppData = folder(g_get_user_config_dir()),
      .localAppData = folder(g_get_user_data_dir()),
      .pictures = folder(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)),
      .programFiles = environment_path("ProgramFiles"),
      .programFilesX86 = environment_path("ProgramFiles(x86)"),
  };
}

}  // namespace velmora::platform
