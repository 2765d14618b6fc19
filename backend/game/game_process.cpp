#include "game/game_process.h"

#include <filesystem>
#include <unordered_map>

namespace velmora {
namespace {

bool is_below(platform::ProcessId id, platform::ProcessId ancestor,
              const std::unordered_map<platform::ProcessId, platform::ProcessId>& parents) {
  // The walk is bounded: a snapshot taken while processes come and go may hold a loop of reused ids.
  for (size_t step = 0; step < parents.size(); ++step) {
    auto parent = parents.find(id);
    if (parent == parents.end() || parent->second <= 0) return false;
    if (parent->second == ancestor) return true;
    id = parent->second;
  }
  return false;
}

}  // namespace

std::optional<std::string> resolved_game_executable(const Settings& settings) {
  if (!settings.gamePath) return std::nullopt;
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::canonical(std::filesystem::path(*settings.gamePath) / kGameProcessName, error);
  if (error) return std::nullopt;
  return resolved.string();
}

std::vector<platform::ProcessId> listed_game_processes(const ProcessScope& scope,
                                                       const std::optional<std::string>& gameExecutable) {
  const std::vector<platform::ProcessEntry> processes = platform::list_processes();
  std::unordered_map<platform::ProcessId, platform::ProcessId> parents;
  if (scope.ancestor) {
    for (const platform::ProcessEntry& process : processes) parents.emplace(process.id, process.parent);
  }
  const platform::ProcessId launcher = platform::current_process_id();
  std::vector<platform::ProcessId> games;
  for (const platform::ProcessEntry& process : processes) {
    // A game is known by the name it runs or was started under. The resolved target of a linked game executable
    // may be any program, so it only marks a game this launcher started itself, never another program's process.
    const bool isGame = process.name == kGameProcessName || process.startedAs == kGameProcessName ||
                        (gameExecutable && process.executable == *gameExecutable && process.parent == launcher);
    if (!isGame || process.zombie) continue;
    if (scope.ancestor && !is_below(process.id, *scope.ancestor, parents)) continue;
    games.push_back(process.id);
  }
  return games;
}

bool game_process_running(const ProcessScope& scope, const std::optional<std::string>& gameExecutable) {
  for (platform::ProcessId game : listed_game_processes(scope, gameExecutable)) {
    if (platform::process_liveness(game) != platform::ProcessLiveness::ended) return true;
  }
  return false;
}

bool game_running(AppState& app, const ProcessScope& scope) {
  return app.copy_running_server().has_value() ||
         game_process_running(scope, resolved_game_executable(app.copy_settings()));
}

Result<void> require_game_closed(AppState& app, const ProcessScope& scope) {
  if (game_running(app, scope)) return CommandError{"game_running", std::string(kCloseTheGameMessage)};
  return {};
}

}  // namespace velmora
