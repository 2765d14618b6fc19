#include "game/force_close.h"

#include <exception>
#include <thread>

namespace velmora {

void request_game_processes_end(const std::optional<std::string>& gameExecutable) {
  for (platform::ProcessId game : listed_game_processes(gameExecutable)) {
    if (platform::process_liveness(game) == platform::ProcessLiveness::ended) continue;
    platform::end_process_by_force(game);
  }
}

Result<Json> wait_for_game_processes_end(const ForceCloseOptions& options,
                                         const std::optional<std::string>& gameExecutable) {
  const auto start = std::chrono::steady_clock::now();
  while (game_process_running(gameExecutable)) {
    if (std::chrono::steady_clock::now() - start > options.pollWindow) {
      return CommandError{"force_close", "Не удалось закрыть игру. Закройте её через диспетчер задач"};
    }
    std::this_thread::sleep_for(options.pollInterval);
  }
  return Json(nullptr);
}

Result<Json> force_close_game(const ForceCloseOptions& options, const std::optional<std::string>& gameExecutable) {
  request_game_processes_end(gameExecutable);
  return wait_for_game_processes_end(options, gameExecutable);
}

Answer force_close_game_command(CommandContext& context) {
  try {
    const std::optional<std::string> executable = resolved_game_executable(context.app.settings.copy());
    return context.pools.blocking.run_and_wait([&executable] { return force_close_game({}, executable); });
  } catch (const std::exception& breakdown) {
    return CommandError{"force_close", breakdown.what()};
  }
}

}  // namespace velmora
