#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/app_state.h"

namespace velmora {

// Asks the game in `gameFolder` for its version: `Vintagestory.exe --version`, output read after it has ended.
// A start failure, a time-out (the process is killed), a non-zero exit or blank output all give no version.
std::optional<std::string> probe_game_version(const std::filesystem::path& gameFolder,
                                              std::chrono::milliseconds limit = std::chrono::seconds(10));

// The version for `gamePath`, probed only when the folder differs from the last one probed; holds the
// version cache lock for the whole probe so that concurrent views wait and reuse the result.
std::optional<std::string> cached_game_version(AppState& app, const std::string& gamePath);

}  // namespace velmora
