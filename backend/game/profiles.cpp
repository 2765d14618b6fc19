#include "game/profiles.h"

#include <vector>

#include "base/text.h"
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

}  // namespace

std::filesystem::path server_profile_folder(const Folders& folders, std::string_view serverId) {
  return full_path(folders.profiles() / serverId);
}

std::filesystem::path profile_logs_folder(const Folders& folders, std::string_view serverId) {
  return server_profile_folder(folders, serverId) / "Logs";
}

std::optional<std::filesystem::path> game_default_data_folder(const platform::KnownFolders& known) {
  if (!known.roamingAppData) return std::nullopt;
  return *known.roamingAppData / "VintagestoryData";
}

Result<std::filesystem::path, std::error_code> prepare_profile(const AppState& app, std::string_view serverId,
                                                               std::string_view settingsFileName) {
  const std::filesystem::path profile = server_profile_folder(app.folders, serverId);
  std::vector<std::filesystem::path> otherProfiles;
  for (const ServerConfig& server : app.servers) {
    std::filesystem::path other = server_profile_folder(app.folders, server.id);
    if (other != profile) otherProfiles.push_back(std::move(other));
  }
  const std::filesystem::path profileMods = profile / "Mods";
  const std::filesystem::path sharedUserMods = full_path(app.folders.userMods() / "all");
  const std::filesystem::path serverUserMods = full_path(app.folders.userMods() / serverId);
  const std::optional<std::filesystem::path> defaultData = game_default_data_folder(app.known);

  std::error_code error;
  std::filesystem::create_directories(profileMods, error);
  if (error) return error;

  auto existing = read_settings_unless_unreadable(profile, settingsFileName);
  if (!existing) return existing.error();
  std::optional<ClientSettings> settings = std::move(*existing);
  if (!settings) settings = seed_settings(defaultData, settingsFileName);

  for (const std::filesystem::path& folder : {sharedUserMods, serverUserMods}) {
    std::filesystem::create_directories(folder, error);
    if (error) return error;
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
