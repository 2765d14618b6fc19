#include "mods/install.h"

#include "platform/file_roots.h"

namespace velmora {
namespace {

// Both folders lie in the profile folder, which every change goes through.
Result<platform::Folder, std::string> profile_of(const InstallFolders& folders) {
  auto profile = platform::Folder::open_root(folders.mods.parent_path());
  if (!profile) return err(profile.error().message());
  return std::move(*profile);
}

}  // namespace

Result<void, std::string> install_staged(const InstallFolders& folders, const std::string& name) {
  auto profile = profile_of(folders);
  if (!profile) return err(std::move(profile).error());
  auto mods = profile->folder(folders.mods.filename(), platform::Create::yes);
  if (!mods) return err(mods.error().message());
  // Whatever is under the mod's name and is not a regular file (a folder the player left, a link) is no copy of it.
  if (auto present = mods->type(name); present && *present == platform::EntryType::folder) {
    if (auto removed = mods->remove_tree(name); !removed) return err(removed.error().message());
  }
  auto staging = profile->folder(folders.staging.filename());
  if (!staging) return err(staging.error().message());
  if (auto moved = staging->rename(name, *mods, name); !moved) return err(moved.error().message());
  if (auto flushed = mods->flush(); !flushed) return err(flushed.error().message());
  return {};
}

Result<void, std::string> reset_staging(const InstallFolders& folders) {
  remove_staging(folders);
  auto profile = profile_of(folders);
  if (!profile) return err(std::move(profile).error());
  if (auto made = profile->folder(folders.staging.filename(), platform::Create::yes); !made) {
    return err(made.error().message());
  }
  return {};
}

void remove_staging(const InstallFolders& folders) {
  if (auto profile = profile_of(folders)) (void)profile->remove_tree(folders.staging.filename());
}

}  // namespace velmora
