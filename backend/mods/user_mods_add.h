#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "core/app_state.h"

namespace velmora {

inline constexpr std::string_view kNeedModZip = "Нужен файл мода в формате .zip";

// Adds a mod file to the player's mods: checked by name, inspected, judged by the player-only rule, then copied
// into the scope where an older version of the same mod lies (the last one found; "all" when there is none),
// through "{name}.part" renamed over the final name. Older versions under other names are deleted only once the
// new file is in place, so a failed add leaves them. The failure is a text for the player.
Result<void, std::string> add_mod_file(const AppState& app, const std::filesystem::path& source);

}  // namespace velmora
