#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace velmora {

// Where a sync puts files: every downloaded file is written into `staging` first and moved into `mods` only when
// it is complete, flushed and verified.
struct InstallFolders {
  std::filesystem::path mods;
  std::filesystem::path staging;
};

// Moves staging/name over mods/name and flushes the Mods folder, so the rename survives a crash; the error is the
// system's text.
Result<void, std::string> install_staged(const InstallFolders& folders, const std::string& name);

// Deletes the staging folder with its contents, ignoring errors, then creates it afresh.
Result<void, std::string> reset_staging(const InstallFolders& folders);
void remove_staging(const InstallFolders& folders);

}  // namespace velmora
