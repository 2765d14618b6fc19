#include "mods/user_mods_commands.h"

#include <system_error>

#include "base/errors.h"
#include "mods/optional_mod.h"
#include "mods/user_mods.h"
#include "mods/user_mods_add.h"
#include "platform/file_roots.h"
#include "platform/file_system.h"

namespace velmora {
namespace {

CommandError user_mods_error(std::string message) { return {"user_mods", std::move(message)}; }

// A mod file, or its scope's folder, that is not there.
CommandError no_such_file() {
  return user_mods_error(std::make_error_code(std::errc::no_such_file_or_directory).message());
}

}  // namespace

Result<Json> add_user_mod(AppState& app, platform::Shell& shell) {
  if (auto closed = require_game_closed(app); !closed) return std::move(closed).error();
  platform::PickedPath picked = shell.pick_file("Файл мода", {"Мод Vintage Story", {"*.zip"}});
  if (!picked) return io_error(std::move(picked).error());
  if (*picked) {
    if (auto added = add_mod_file(app, **picked); !added) return user_mods_error(std::move(added).error());
  }
  return user_mods_view(app);
}

Result<Json> move_user_mod(AppState& app, std::string_view file, std::string_view from, std::string_view to) {
  if (auto closed = require_game_closed(app); !closed) return std::move(closed).error();
  const auto source = resolve_user_mod(app, from, file);
  const auto target = resolve_user_mod(app, to, file);
  if (!source || !target) return user_mods_error(std::string(kNoSuchMod));
  if (*source != *target) {
    const auto& root = app.folders.dataRoot;
    auto from = platform::Folder::open_beneath(root, source->parent_path());
    if (!from) {
      if (from.error().code == std::errc::no_such_file_or_directory) return no_such_file();
      return user_mods_error(from.error().message());
    }
    // A mod that is not there is answered as remove answers it, before any folder is made for it.
    auto present = from->type(source->filename());
    if (!present) return user_mods_error(present.error().message());
    if (*present == platform::EntryType::missing) return no_such_file();
    auto into = platform::Folder::open_beneath(root, target->parent_path(), platform::Create::yes);
    if (!into) return user_mods_error(into.error().message());
    auto taken = into->type(target->filename());
    if (!taken) return user_mods_error(taken.error().message());
    if (*taken != platform::EntryType::missing) return user_mods_error(std::string(kModFileNameTaken));
    if (auto moved = from->rename(source->filename(), *into, target->filename()); !moved) {
      return user_mods_error(moved.error().message());
    }
  }
  return user_mods_view(app);
}

Result<Json> remove_user_mod(AppState& app, std::string_view file, std::string_view scopeId) {
  if (auto closed = require_game_closed(app); !closed) return std::move(closed).error();
  const auto path = resolve_user_mod(app, scopeId, file);
  if (!path) return user_mods_error(std::string(kNoSuchMod));
  auto folder = platform::Folder::open_beneath(app.folders.dataRoot, path->parent_path());
  if (!folder) {
    if (folder.error().code == std::errc::no_such_file_or_directory) return no_such_file();
    return user_mods_error(folder.error().message());
  }
  // Removes a link itself, never what it points to.
  auto removed = folder->remove(path->filename());
  if (!removed) return user_mods_error(removed.error().message());
  if (!*removed) return no_such_file();
  return user_mods_view(app);
}

Result<Json> install_optional_mod(AppState& app, std::string_view id) {
  if (auto closed = require_game_closed(app); !closed) return std::move(closed).error();
  if (id != kOptionalModCatalogId) return user_mods_error(std::string(kNoSuchMod));
  const std::filesystem::path staging = app.folders.userMods() / ".optional";
  const std::filesystem::path payload = staging / kOptionalModFileName;
  auto userMods = platform::Folder::open_beneath(app.folders.dataRoot, app.folders.userMods(), platform::Create::yes);
  if (!userMods) return user_mods_error(userMods.error().message());
  // A leftover, or a planted link, must not be written through.
  (void)userMods->remove_tree(staging.filename());
  Result<void, std::string> added;
  if (auto written = userMods->write(staging.filename() / kOptionalModFileName, optional_mod_payload(),
                                     platform::FileKind::sharedFile);
      !written) {
    added = err(written.error().message());
  } else {
    added = add_mod_file(app, payload);
  }
  (void)userMods->remove_tree(staging.filename());
  if (!added) return user_mods_error(std::move(added).error());
  return user_mods_view(app);
}

Answer list_user_mods_command(CommandContext& context) {
  AppState& app = context.app;
  return context.pools.blocking.run_and_wait([&app] { return user_mods_view(app); });
}

Answer add_user_mod_command(CommandContext& context) { return add_user_mod(context.app, context.shell); }

Answer move_user_mod_command(CommandContext& context) {
  auto file = context.args.string("file");
  if (!file) return std::move(file).error();
  auto from = context.args.string("from");
  if (!from) return std::move(from).error();
  auto to = context.args.string("to");
  if (!to) return std::move(to).error();
  return move_user_mod(context.app, *file, *from, *to);
}

Answer remove_user_mod_command(CommandContext& context) {
  auto file = context.args.string("file");
  if (!file) return std::move(file).error();
  auto scope = context.args.string("scope");
  if (!scope) return std::move(scope).error();
  return remove_user_mod(context.app, *file, *scope);
}

Answer install_optional_mod_command(CommandContext& context) {
  auto id = context.args.string("id");
  if (!id) return std::move(id).error();
  return install_optional_mod(context.app, *id);
}

}  // namespace velmora
