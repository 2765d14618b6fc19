#pragma once

#include <filesystem>
#include <string_view>

#include "core/command.h"
#include "game/game_process.h"

namespace velmora {

inline constexpr std::string_view kModFileNameTaken = "В этой папке уже есть мод с таким именем файла";

// Each answers the user-mods view; every one but the listing refuses first while a game runs.
Result<Json> add_user_mod(AppState& app, platform::Shell& shell);
Result<Json> move_user_mod(AppState& app, std::string_view file, std::string_view from, std::string_view to);
Result<Json> remove_user_mod(AppState& app, std::string_view file, std::string_view scopeId);
Result<Json> install_optional_mod(AppState& app, std::string_view id);

Answer list_user_mods_command(CommandContext& context);
Answer add_user_mod_command(CommandContext& context);
Answer move_user_mod_command(CommandContext& context);
Answer remove_user_mod_command(CommandContext& context);
Answer install_optional_mod_command(CommandContext& context);

}  // namespace velmora
