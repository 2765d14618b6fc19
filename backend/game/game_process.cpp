#include "game/game_process.h"

#include <filesystem>

#include "base/text.h"

namespace velmora {

std::optional<std::string> resolved_game_executable(const Settings& settings) {
  if (!settings.gamePath) return std::nullopt;
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::canonical(path_from_text(*settings.gamePath) / kGameProcessName, error);
  if (error) return std::nullopt;
  return path_text(resolved);
}

std::vector<platform::ProcessId> listed_game_processes(const std::optional<std::string>& gameExecutable) {
  const std::vector<platform::ProcessEntry> processes = platform::list_processes();
  const platform::ProcessId launcher = platform::current_process_id();
  std::vector<platform::ProcessId> games;
  for (const platform::ProcessEntry& process : processes) {
    // A game is known by the name it runs or was started under. The resolved target of a linked game executable
    // may be any program, so it only marks a game this launcher started itself, never another program's process.
    const bool isGame = process.name == kGameProcessName || process.startedAs == kGameProcessName ||
                        (gameExecutable && process.executable == *gameExecutable && process.parent == launcher);
    if (!isGame || process.zombie) continue;
    games.push_back(process.id);
  }
  return games;
}

bool game_process_running(const std::optional<std::string>& gameExecutable) {
  for (platform::ProcessId game : listed_game_processes(gameExecutable)) {
    if (platform::process_liveness(game) != platform::ProcessLiveness::ended) return true;
  }
  return false;
}

bool game_running(AppState& app) {
  return app.runningServer.copy().has_value() ||
         game_process_running(resolved_game_executable(app.settings.copy()));
}

Result<void> require_game_closed(AppState& app) {
  if (game_running(app)) return CommandError{"game_running", std::string(kCloseTheGameMessage)};
  return {};
}

}  // namespace velmora
