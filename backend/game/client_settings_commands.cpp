#include "game/client_settings_commands.h"

#include <cmath>
#include <map>

#include "base/errors.h"
#include "base/text.h"
#include "game/client_setting_value.h"
#include "game/client_settings_catalog.h"
#include "game/client_settings_file.h"
#include "game/client_settings_name.h"
#include "game/profiles.h"

namespace velmora {
namespace {

CommandError client_settings_error(std::string message) { return {"client_settings", std::move(message)}; }

std::optional<std::filesystem::path> game_folder_of(const Settings& settings) {
  if (!settings.gamePath) return std::nullopt;
  return path_from_text(*settings.gamePath);
}

// The entry's current value as the page receives it; a missing or mistyped value, or a missing section, gives
// the catalog default.
Json current_value(const ClientSettings& file, const CatalogEntry& entry) {
  const ClientSettings* stored = nullptr;
  auto section = file.find(section_name(entry.kind));
  if (section != file.end() && section->is_object()) {
    auto member = section->find(entry.key);
    if (member != section->end()) stored = &*member;
  }
  if (entry.kind == SettingKind::boolean) {
    return stored && stored->is_boolean() ? stored->get<bool>() : entry.defaultValue != 0;
  }
  const double number = stored && stored->is_number() ? stored->get<double>() : entry.defaultValue;
  return std::isfinite(number) ? Json(number) : Json(nullptr);
}

Result<void> store_setting(AppState& app, ProfileFiles& held, std::string_view serverId, std::string_view fileName,
                           std::string_view key, const Json& value) {
  auto profile = prepare_profile(app, held, serverId, fileName);
  if (!profile) return io_error(profile.error());
  const CatalogEntry* entry = find_catalog_entry(key);
  if (!entry) return client_settings_error("Такой настройки нет");
  std::optional<ClientSettings> stored = value_to_store(*entry, value);
  if (!stored) return client_settings_error("Недопустимое значение настройки " + std::string(entry->key));

  auto file = read_settings_strictly(*profile, fileName);
  if (!file) return client_settings_error(std::move(file).error());
  const std::string sectionName(section_name(entry->kind));
  if (!file->contains(sectionName)) (*file)[sectionName] = ClientSettings::object();
  ClientSettings& section = (*file)[sectionName];
  if (!section.is_object()) return client_settings_error(std::string(kDamagedSettingsMessage));
  section[std::string(entry->key)] = std::move(*stored);
  if (auto written = write_settings(*profile, fileName, *file); !written) {
    return client_settings_error(written.error().message());
  }
  return {};
}

}  // namespace

Result<Json> get_client_settings(AppState& app) {
  const Settings settings = app.settings.copy();
  const std::string fileName = client_settings_file_name(game_folder_of(settings));
  auto file = app.profileFiles.with([&](ProfileFiles& held) -> Result<ClientSettings> {
    auto profile = prepare_profile(app, held, settings.selectedServer, fileName);
    if (!profile) return io_error(profile.error());
    auto read = read_settings_strictly(*profile, fileName);
    if (!read) return client_settings_error(std::move(read).error());
    return std::move(*read);
  });
  if (!file) return std::move(file).error();

  std::map<std::string_view, Json> sorted;
  for (const CatalogEntry& entry : client_settings_catalog()) sorted.emplace(entry.key, current_value(*file, entry));
  Json values = Json::object();
  for (auto& [key, value] : sorted) values[std::string(key)] = std::move(value);

  return Json{{"catalog", catalog_json()}, {"values", std::move(values)}, {"locked", game_running(app)}};
}

Result<Json> set_client_setting(AppState& app, std::string_view key, const Json& value, bool both) {
  const Settings settings = app.settings.copy();
  std::vector<std::string> targets;
  if (both) {
    for (const ServerConfig& server : app.servers) targets.push_back(server.id);
  } else {
    targets.push_back(settings.selectedServer);
  }
  const std::string fileName = client_settings_file_name(game_folder_of(settings));
  return app.profileFiles.with([&](ProfileFiles& held) -> Result<Json> {
    // Checked under the lock a launch holds until its game runs: no change lands in a starting game's files.
    if (auto closed = require_game_closed(app); !closed) return std::move(closed).error();
    for (const std::string& target : targets) {
      if (auto stored = store_setting(app, held, target, fileName, key, value); !stored) return std::move(stored).error();
    }
    return Json(nullptr);
  });
}

Answer get_client_settings_command(CommandContext& context) { return get_client_settings(context.app); }

Answer set_client_setting_command(CommandContext& context) {
  auto key = context.args.string("key");
  if (!key) return std::move(key).error();
  auto value = context.args.value("value");
  if (!value) return std::move(value).error();
  auto both = context.args.boolean("both");
  if (!both) return std::move(both).error();
  return set_client_setting(context.app, *key, *value, *both);
}

}  // namespace velmora
