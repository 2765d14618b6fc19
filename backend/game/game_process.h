#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/app_state.h"
#include "platform/process_list.h"

namespace velmora {

// The executable file name of a running game, compared byte for byte.
inline constexpr std::string_view kGameProcessName = "Vintagestory.exe";

inline constexpr std::string_view kCloseTheGameMessage = "Закройте Vintage Story и попробуйте снова";

// The resolved path of the game folder's Vintagestory.exe when it can be resolved. Where that file is a link, the
// running game's executable is the link's target, whose name may be another; the checks compare a process this
// launcher started against it too.
std::optional<std::string> resolved_game_executable(const Settings& settings);

// The game processes of a fresh snapshot that have not been reported as zombies: running or started as
// Vintagestory.exe, or a child of this process running `gameExecutable`.
std::vector<platform::ProcessId> listed_game_processes(const std::optional<std::string>& gameExecutable = {});

// The game process check: yes when a game process runs, also one started outside the launcher. A game process
// that cannot be opened counts as running.
bool game_process_running(const std::optional<std::string>& gameExecutable = {});

// A game started by the launcher that the watcher has not yet seen end, or any game process.
bool game_running(AppState& app);

// The game-closed guard in front of every command that changes the game's files: refuses with `game_running`
// "Закройте Vintage Story и попробуйте снова" while a game runs.
Result<void> require_game_closed(AppState& app);

}  // namespace velmora
