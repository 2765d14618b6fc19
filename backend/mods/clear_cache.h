#pragma once

#include <cstdint>

#include "core/command.h"
#include "game/game_process.h"

namespace velmora {

// Deletes the screenshot thumbnails and every profile's game cache ("Cache") and mod staging folder
// (".mods-download"), each only when it and every folder above it up to the data root is a real folder (a link is
// neither followed nor deleted), and answers the bytes their files held. Refuses while a game runs; a failed
// deletion stops with `io`.
Result<Json> clear_cache(AppState& app);

Answer clear_cache_command(CommandContext& context);

}  // namespace velmora
