#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/command.h"
#include "game/game_process.h"

namespace velmora {

struct LaunchOptions {
  // From this running time on, the game's own client log is the one to show after the game ends.
  std::chrono::milliseconds clientLogAfter = std::chrono::seconds(15);
};

// The game's command line after the program: data folder, server address, the stored password when there is one,
// then the player's extra arguments split at white space, without any quoting rules.
std::vector<std::string> game_arguments(const std::filesystem::path& profile, const std::string& address,
                                        const std::optional<std::string>& password, const std::string& launchArgs);

// Starts the game for the selected server and hands it to the game watcher; answers the app view.
Result<Json> launch(AppState& app, platform::Shell& shell, const LaunchOptions& options = {});

Answer launch_command(CommandContext& context);

}  // namespace velmora
