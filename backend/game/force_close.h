#pragma once

#include <chrono>

#include "core/command.h"
#include "game/game_process.h"

namespace velmora {

struct ForceCloseOptions {
  // How long the game processes get to disappear after the kill requests, and how often that is checked.
  std::chrono::milliseconds pollWindow = std::chrono::seconds(5);
  std::chrono::milliseconds pollInterval = std::chrono::milliseconds(100);
};

// Sends the forced end to every game process that has not already ended, one after the other.
void request_game_processes_end(const std::optional<std::string>& gameExecutable = {});

// Checks until no game process runs or the window has passed; fails with `force_close` when one is still running.
// `gameExecutable`: the game folder's resolved executable, see resolved_game_executable.
Result<Json> wait_for_game_processes_end(const ForceCloseOptions& options,
                                         const std::optional<std::string>& gameExecutable = {});

// Ends every running game process by force and answers null once none is left.
Result<Json> force_close_game(const ForceCloseOptions& options = {},
                              const std::optional<std::string>& gameExecutable = {});

Answer force_close_game_command(CommandContext& context);

}  // namespace velmora
