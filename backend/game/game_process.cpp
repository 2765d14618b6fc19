#include "game/game_process.h"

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

std::vector<platform::ProcessId> listed_game_processes(const ProcessScope& scope) {
  const std::vector<platform::ProcessEntry> processes = platform::list_processes();
  std::unordered_map<platform::ProcessId, platform::ProcessId> parents;
  if (scope.ancestor) {
    for (const platform::ProcessEntry& process : processes) parents.emplace(process.id, process.parent);
  }
  std::vector<platform::ProcessId> games;
  for (const platform::ProcessEntry& process : processes) {
    if (process.name != kGameProcessName || process.zombie) continue;
    if (scope.ancestor && !is_below(process.id, *scope.ancestor, parents)) continue;
    games.push_back(process.id);
  }
  return games;
}

bool game_process_running(const ProcessScope& scope) {
  for (platform::ProcessId game : listed_game_processes(scope)) {
    if (platform::process_liveness(game) != platform::ProcessLiveness::ended) return true;
  }
  return false;
}

bool game_running(AppState& app, const ProcessScope& scope) {
  return app.copy_running_server().has_value() || game_process_running(scope);
}

Result<void> require_game_closed(AppState& app, const ProcessScope& scope) {
  if (game_running(app, scope)) return CommandError{"game_running", std::string(kCloseTheGameMessage)};
  return {};
}

}  // namespace velmora
