#pragma once

#include <string>

#include "core/command.h"
#include "game/game_process.h"
#include "site/update_fetch.h"

namespace velmora {

// The update source of this launcher: the deployment's endpoint and key, the running version.
UpdateSource launcher_update_source(const AppState& app);

// `check_update`: the version of a downloaded, verified update, or null. Failures are reported by `report` (one
// line each) and answer null; a check while another runs answers null at once.
Json check_update(AppState& app, const UpdateSource& source, const std::function<void(const std::string&)>& report);

// `install_update`: the game-closed guard, then the pending update unpacked and swapped into the installed tree.
// On success the launcher restarts and this never returns; a failure puts the update back for another attempt.
Result<void> install_update(AppState& app);

Answer check_update_command(CommandContext& context);
Answer install_update_command(CommandContext& context);

}  // namespace velmora
