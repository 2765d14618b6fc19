#pragma once

#include <string_view>

#include "core/command.h"
#include "game/game_process.h"

namespace velmora {

// The catalog, the selected server's current values (catalog defaults where the file has none) and whether
// editing is locked because a game runs.
Result<Json> get_client_settings(AppState& app);

// Stores one catalog setting in the selected server's profile, or in every server's profile when `both` is set.
Result<Json> set_client_setting(AppState& app, std::string_view key, const Json& value, bool both);

Answer get_client_settings_command(CommandContext& context);
Answer set_client_setting_command(CommandContext& context);

}  // namespace velmora
