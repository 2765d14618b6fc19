#pragma once

#include "config.h"

namespace substitute_game {

// Answers --version on standard output; answers the exit status (or never returns when hanging).
int run_version_mode(const VersionBehaviour& behaviour);

}  // namespace substitute_game
