#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/app_state.h"

namespace velmora {

inline constexpr std::string_view kNoSuchMod = "Такого мода нет";

// Where a player's mod applies: "all" for every server, or one server's id.
struct UserModScope {
  std::string id;
  std::string label;
};

// "all" ("Оба сервера"), then every server of the catalog in catalog order, labelled with its name.
std::vector<UserModScope> user_mod_scopes(const std::vector<ServerConfig>& servers);

// The mod files of one folder, ascending in byte order: entries that are not folders (a link to a folder counts as
// one), whose names are UTF-8 and pass the mod file name check. A missing or unreadable folder has none.
std::vector<std::string> list_mod_files(const std::filesystem::path& folder);

// The folder of a scope's mod file, or nothing when the name fails the mod file name check or the scope is not
// one of the list: a name from the page never leaves the user mods folder.
std::optional<std::filesystem::path> resolve_user_mod(const AppState& app, std::string_view scope,
                                                      std::string_view file);

// {"mods","scopes","optional"}: every scope's mods with their records and whether a server build that applies to
// the scope holds the same mod, the scopes with their labels, and the optional mod catalog.
Json user_mods_view(const AppState& app);

}  // namespace velmora
