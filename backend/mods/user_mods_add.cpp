#include "mods/user_mods_add.h"

#include "base/text.h"
#include "mods/mod_file_name.h"
#include "mods/mod_inspection.h"
#include "mods/player_only_rule.h"
#include "mods/user_mods.h"
#include "mods/user_mods_id.h"
#include "platform/file_bytes.h"
#include "platform/output_file.h"

namespace velmora {
namespace {

// Copies the picked file, which must be a regular one, as it was when opened.
Result<void, std::error_code> copy_mod_file(const std::filesystem::path& source, const std::filesystem::path& copy) {
  auto out = platform::OutputFile::create(copy);
  if (!out) return out.error();
  Result<void, std::error_code> written;
  auto read = read_file_in_pieces(source, size_t{1} << 20, [&](std::string_view piece) {
    written = out->write(piece);
    return written.ok();
  });
  if (!read) return read.error();
  if (!written) return written.error();
  return out->flush_and_close();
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
    const std::filesystem::path folder = app.folders.userMods() / scope.id;
    for (const std::string& file : list_mod_files(folder)) {
      auto existing = inspect_mod(folder / file);
      if (existing && same_mod_id(existing->modId, info->modId)) {
        targetScope = scope.id;
        olderVersions.push_back(folder / file);
      }
    }
  }

  const std::filesystem::path folder = app.folders.userMods() / targetScope;
  const std::filesystem::path target = folder / name;
  const std::filesystem::path part = folder / (name + ".part");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return err(error.message());
  // A leftover (or a planted link) under the staging name goes first; the copy's own open refuses any that returns.
  std::filesystem::remove(part, error);
  if (error) return err(error.message());
  if (auto copied = copy_mod_file(source, part); !copied) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return err(copied.error().message());
  }
  std::filesystem::rename(part, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return err(error.message());
  }
  for (const std::filesystem::path& older : olderVersions) {
    if (older == target) continue;
    if (!std::filesystem::remove(older, error) && error) return err(error.message());
  }
  return {};
}

}  // namespace velmora
