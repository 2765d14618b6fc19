#pragma once

#include <string>
#include <vector>

#include "config.h"

namespace substitute_game {

// Runs as the game: records the arguments, writes console output and the client log, waits for the
// end (timer or SIGTERM), rewrites the client settings and answers the exit status.
int run_game_mode(const SubstituteConfig& config, const std::vector<std::string>& arguments);

}  // namespace substitute_game
