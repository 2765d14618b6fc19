#include "mods/install.h"

#include "platform/file_system.h"

namespace velmora {

Result<void, std::string> install_staged(const InstallFolders& folders, const std::string& name) {
  std::error_code error;
  std::filesystem::rename(folders.staging / name, folders.mods / name, error);
  if (error) return err(error.message());
  if (auto flushed = platform::flush_folder(folders.mods); !flushed) return err(flushed.error().message());
  return {};
}

Result<void, std::string> reset_staging(const InstallFolders& folders) {
  remove_staging(folders);
  std::error_code error;
  std::filesystem::create_directories(folders.staging, error);
  if (error) return err(error.message());
  return {};
}

void remove_staging(const InstallFolders& folders) {
  std::error_code ignored;
  std::filesystem::remove_all(folders.staging, ignored);
}

}  // namespace velmora
