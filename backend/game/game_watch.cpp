#include "game/game_watch.h"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"

namespace velmora {
namespace {

void report_the_end(AppState& app, platform::Shell& shell, const WatchedGame& game, int exitCode,
                    std::chrono::milliseconds clientLogAfter) {
  // A failed wait answers -1, as does an end by a signal: neither is a success.
  const bool success = exitCode == 0;
  app.runningServer.with([](auto& running) { running.reset(); });
  shell.restore_main_window();
  const auto ran = std::chrono::steady_clock::now() - game.started;
  const std::string logPath = path_text(log_to_show(game, ran, clientLogAfter));
  log_info(LogArea::launch, fmt::format("игра закрылась: сервер {}, код выхода {}, журнал {}", game.serverId, exitCode,
                                        logPath));
  shell.emit("game-exited", Json{{"server", game.serverId}, {"success", success}, {"logPath", logPath}});
}

}  // namespace

const std::filesystem::path& log_to_show(const WatchedGame& game, std::chrono::steady_clock::duration ran,
                                         std::chrono::milliseconds clientLogAfter) {
  // Whole seconds reached against a whole-second limit is the same as the duration itself reaching it.
  return ran >= clientLogAfter ? game.clientLog : game.outputLog;
}

Result<void, std::string> watch_game(AppState& app, platform::Shell& shell, WatchedGame game,
                                     std::chrono::milliseconds clientLogAfter) {
  try {
    // The thread owns the game and its share of the lifeline; the state and the shell it reaches only through it.
    std::thread([lifeline = app.detachedThreads, &app, &shell, game = std::move(game), clientLogAfter]() mutable {
      const int exitCode = game.process.wait();
      lifeline->use([&] { report_the_end(app, shell, game, exitCode, clientLogAfter); });
    }).detach();
  } catch (const std::system_error& failure) {
    return err(std::string(failure.what()));
  }
  return {};
}

}  // namespace velmora
