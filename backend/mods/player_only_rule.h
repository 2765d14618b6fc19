#pragma once

#include <string>

#include "base/result.h"
#include "mods/mod_info.h"

namespace velmora {

// Whether a mod may be used as the player's own: a server-only mod, or a universal mod the server must also have,
// is refused with a text that names it.
Result<void, std::string> check_player_only(const ModInfo& info);

}  // namespace velmora
