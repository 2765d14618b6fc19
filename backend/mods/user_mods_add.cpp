#include "mods/user_mods_add.h"

#include "base/text.h"
#include "mods/mod_file_name.h"
#include "mods/mod_inspection.h"
#include "mods/player_only_rule.h"
#include "mods/user_mods.h"
#include "mods/user_mods_id.h"
#include "platform/file_bytes.h"
#include "platform/file_roots.h"
#include "platform/file_system.h"

namespace velmora {
namespace {

// Copies the picked file, which must be a regular one, as it was when opened, through the atomic write: a copy
// cut short leaves nothing under the mod's name.
Result<void, std::string> copy_mod_file(const std::filesystem::path& source, const platform::Folder& folder,
                                        const std::string& name) {
  auto copied = folder.write_streamed(name, platform::FileKind::sharedFile, [&](const platform::ByteSink& write) {
    Result<void, std::error_code> written;
    // The file the player picked is taken as picked, through a link too.
    auto read = platform::read_regular_file_in_pieces(source, size_t{1} << 20, [&](std::string_view piece) {
      written = write(piece);
      return written.ok();
    });
    if (!read) return read;
    return written;
  });
  if (!copied) return err(copied.error().message());
  return {};
}

}  // namespace

Result<void, std::string> add_mod_file(const AppState& app, const std::filesystem::path& source) {
  const std::string name = path_text(source.filename());
  if (!is_mod_file_name(name)) return err(std::string(kNeedModZip));
  auto info = inspect_mod(source);
  if (!info) return err(std::move(info).error());
  if (auto accepted = check_player_only(*info); !accepted) return accepted;

  std::string targetScope = "all";
  std::vector<std::filesystem::path> olderVersions;
  for (const UserModScope& scope : user_mod_scopes(app.servers)) {
    const std::filesystem::path folder = app.folders.userMods() / path_from_text(scope.id);
    for (const std::string& file : list_mod_files(folder)) {
      auto existing = inspect_mod(folder / path_from_text(file));
      if (existing && same_mod_id(existing->modId, info->modId)) {
        targetScope = scope.id;
        olderVersions.push_back(folder / path_from_text(file));
      }
    }
  }

  const std::filesystem::path target = app.folders.userMods() / path_from_text(targetScope) / path_from_text(name);
  auto folder = platform::Folder::open_beneath(app.folders.dataRoot, target.parent_path(), platform::Create::yes);
  if (!folder) return err(folder.error().message());
  if (auto copied = copy_mod_file(source, *folder, name); !copied) return copied;
  for (const std::filesystem::path& older : olderVersions) {
    if (older == target) continue;
    auto olderFolder = platform::Folder::open_beneath(app.folders.dataRoot, older.parent_path());
    if (!olderFolder) return err(olderFolder.error().message());
    if (auto removed = olderFolder->remove(older.filename()); !removed) return err(removed.error().message());
  }
  return {};
}

}  // namespace velmora
