#include "game/profiles.h"

#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "base/text.h"
#include "platform/file_roots.h"
#include "platform/local_time.h"
#include "game/client_settings_file.h"
#include "game/sign_in.h"

namespace velmora {
namespace {

// A new profile starts from the player's own client settings, with every mod enabled.
ClientSettings seed_settings(const std::optional<std::filesystem::path>& defaultData, std::string_view fileName) {
  ClientSettings seed = ClientSettings::object();
  if (defaultData) {
    if (std::optional<ClientSettings> own = read_settings_leniently(*defaultData, fileName)) seed = std::move(*own);
  }
  member_object(seed, "stringListSettings")["disabledMods"] = ClientSettings::array();
  return seed;
}

// The game runs in its own folder, so every folder handed to it must not depend on the launcher's.
std::filesystem::path full_path(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full;
}

// The game's own backup of a client settings file: clientsettings.json → clientsettings.bkp.
std::string backup_name(std::string_view fileName) {
  return path_text(path_from_text(fileName).replace_extension(".bkp"));
}

// Moves a settings file the game left damaged out of the way, so that writing a new one loses nothing; answers
// what the profile starts from instead: the game's backup beside it when that parses.
Result<std::optional<ClientSettings>, std::error_code> keep_damaged_settings(const platform::Folder& profile,
                                                                            std::string_view fileName) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  const std::tm local = platform::local_time(now);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string kept = fmt::format("{}.damaged-{}", fileName, stamp);
  if (auto moved = profile.rename(std::string(fileName), profile, kept); !moved) return moved.error().code;
  std::optional<ClientSettings> backup = read_settings_leniently(profile.path(), backup_name(fileName));
  log_warning(LogArea::settings, fmt::format("Файл настроек игры {} повреждён: сохранён как {}, настройки взяты {}",
                                             path_text(profile.path() / path_from_text(fileName)), kept,
                                             backup ? "из резервной копии игры " + backup_name(fileName)
                                                    : std::string("из начальных")));
  return backup;
}

}  // namespace

std::filesystem::path server_profile_folder(const Folders& folders, std::string_view serverId) {
  return full_path(folders.profiles() / path_from_text(serverId));
}

std::filesystem::path profile_logs_folder(const Folders& folders, std::string_view serverId) {
  return server_profile_folder(folders, serverId) / "Logs";
}

std::optional<std::filesystem::path> game_default_data_folder(const platform::KnownFolders& known) {
  if (!known.roamingAppData) return std::nullopt;
  return *known.roamingAppData / "VintagestoryData";
}

Result<std::filesystem::path, std::error_code> prepare_profile(const AppState& app, ProfileFiles& /*held*/,
                                                               std::string_view serverId,
                                                               std::string_view settingsFileName) {
  const std::filesystem::path profile = server_profile_folder(app.folders, serverId);
  std::vector<std::filesystem::path> otherProfiles;
  for (const ServerConfig& server : app.servers) {
    std::filesystem::path other = server_profile_folder(app.folders, server.id);
    if (other != profile) otherProfiles.push_back(std::move(other));
  }
  const std::filesystem::path profileMods = profile / "Mods";
  const std::filesystem::path sharedUserMods = full_path(app.folders.userMods() / "all");
  const std::filesystem::path serverUserMods = full_path(app.folders.userMods() / path_from_text(serverId));
  const std::optional<std::filesystem::path> defaultData = game_default_data_folder(app.known);

  auto profileFolder = platform::Folder::open_beneath(app.folders.dataRoot, profile, platform::Create::yes,
                                                     platform::FileKind::privateFile);
  if (!profileFolder) return profileFolder.error().code;
  if (auto mods = profileFolder->folder("Mods", platform::Create::yes); !mods) return mods.error().code;

  auto existing = read_settings_unless_unreadable(profile, settingsFileName);
  if (!existing) return existing.error();
  std::optional<ClientSettings> settings = std::move(*existing);
  if (!settings) {
    auto present = profileFolder->type(std::string(settingsFileName));
    if (!present) return present.error().code;
    if (*present == platform::EntryType::regular) {
      auto kept = keep_damaged_settings(*profileFolder, settingsFileName);
      if (!kept) return kept.error();
      settings = std::move(*kept);
    }
  }
  if (!settings) settings = seed_settings(defaultData, settingsFileName);

  for (const std::filesystem::path& folder : {sharedUserMods, serverUserMods}) {
    auto made = platform::Folder::open_beneath(app.folders.dataRoot, folder, platform::Create::yes);
    if (!made) return made.error().code;
  }

  member_object(*settings, "stringListSettings")["modPaths"] = ClientSettings::array(
      {"Mods", path_text(profileMods), path_text(sharedUserMods), path_text(serverUserMods)});

  std::vector<std::filesystem::path> signInCandidates;
  if (defaultData) signInCandidates.push_back(*defaultData);
  signInCandidates.insert(signInCandidates.end(), otherProfiles.begin(), otherProfiles.end());
  signInCandidates.push_back(profile);
  carry_sign_in_over(*settings, profile, signInCandidates, settingsFileName);

  if (auto written = write_settings(profile, settingsFileName, *settings); !written) return written.error();
  return profile;
}

}  // namespace velmora
