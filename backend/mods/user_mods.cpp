#include "mods/user_mods.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "game/profiles.h"
#include "mods/mod_file_name.h"
#include "mods/mod_inspection.h"
#include "mods/optional_mod.h"
#include "mods/unicode_text.h"
#include "mods/user_mods_id.h"

namespace velmora {
namespace {

// The lower-cased ids of every mod in a server's build folder that inspects.
std::set<std::string> server_build_set(const AppState& app, const ServerConfig& server) {
  const std::filesystem::path folder = server_profile_folder(app.folders, server.id) / "Mods";
  std::set<std::string> ids;
  for (const std::string& file : list_mod_files(folder)) {
    if (auto info = inspect_mod(folder / path_from_text(file))) ids.insert(unicode_lower(info->modId));
  }
  return ids;
}

}  // namespace

std::vector<UserModScope> user_mod_scopes(const std::vector<ServerConfig>& servers) {
  std::vector<UserModScope> scopes = {{"all", "Оба сервера"}};
  for (const ServerConfig& server : servers) scopes.push_back({server.id, server.name});
  return scopes;
}

std::vector<std::string> list_mod_files(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  for (auto it = entries; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code statusError;
    if (std::filesystem::is_directory(it->status(statusError))) continue;  // follows links: a linked folder too
    const std::string name = path_bytes(it->path().filename());
    if (is_valid_utf8(name) && is_mod_file_name(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::filesystem::path> resolve_user_mod(const AppState& app, std::string_view scope,
                                                      std::string_view file) {
  if (!is_mod_file_name(file)) return std::nullopt;
  const auto scopes = user_mod_scopes(app.servers);
  const bool known = std::any_of(scopes.begin(), scopes.end(), [&](const UserModScope& s) { return s.id == scope; });
  if (!known) return std::nullopt;
  return app.folders.userMods() / path_from_text(scope) / path_from_text(file);
}

Json user_mods_view(const AppState& app) {
  const std::vector<UserModScope> scopes = user_mod_scopes(app.servers);
  std::vector<std::set<std::string>> builds;
  for (const ServerConfig& server : app.servers) builds.push_back(server_build_set(app, server));

  Json mods = Json::array();
  bool optionalInstalled = false;
  for (std::size_t s = 0; s < scopes.size(); ++s) {
    const std::filesystem::path folder = app.folders.userMods() / path_from_text(scopes[s].id);
    for (const std::string& file : list_mod_files(folder)) {
      auto info = inspect_mod(folder / path_from_text(file));
      bool inServerBuild = false;
      if (info) {
        const std::string id = unicode_lower(info->modId);
        // Scope "all" applies to every server; a server's scope only to that server (scope s is server s - 1).
        for (std::size_t b = 0; b < builds.size(); ++b) {
          if ((s == 0 || s == b + 1) && builds[b].contains(id)) inServerBuild = true;
        }
        if (same_mod_id(info->modId, kOptionalModId)) optionalInstalled = true;
      }
      mods.push_back({{"file", file},
                      {"scope", scopes[s].id},
                      {"info", info ? mod_info_json(*info) : Json(nullptr)},
                      {"inServerBuild", inServerBuild}});
    }
  }

  Json scopeList = Json::array();
  for (const UserModScope& scope : scopes) scopeList.push_back(Json::array({scope.id, scope.label}));
  return Json{{"mods", std::move(mods)}, {"scopes", std::move(scopeList)}, {"optional", optional_mods_json(optionalInstalled)}};
}

}  // namespace velmora
