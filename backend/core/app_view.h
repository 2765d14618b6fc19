#pragma once

#include "base/json.h"
#include "core/app_state.h"
#include "core/command.h"

namespace velmora {

// The app view: settings, servers, game, runningServer, in that order. Takes the settings, version and
// running-server locks one after another, never two at once.
Json build_app_view(AppState& app);

Answer get_state_command(CommandContext& context);

}  // namespace velmora
