#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "core/app_state.h"

namespace velmora {

// data root/profiles/{server id}: the game data folder of one server, as a full path.
std::filesystem::path server_profile_folder(const Folders& folders, std::string_view serverId);

// The profile's Logs folder, where the game keeps its logs and the launcher its copy of the game's output.
std::filesystem::path profile_logs_folder(const Folders& folders, std::string_view serverId);

// The player's ordinary game data folder, VintagestoryData in the roaming application data folder, when known.
std::optional<std::filesystem::path> game_default_data_folder(const platform::KnownFolders& known);

// Makes the server's profile ready for the game: Mods and the user mods folders created, client settings seeded
// when the profile has none, modPaths pointed at the launcher's mod folders, the newest complete sign-in carried
// over, and the settings file rewritten sorted. Answers the profile folder. Called under app.profileFiles.
Result<std::filesystem::path, std::error_code> prepare_profile(const AppState& app, ProfileFiles& held,
                                                               std::string_view serverId,
                                                               std::string_view settingsFileName);

}  // namespace velmora
