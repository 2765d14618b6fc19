#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "base/result.h"
#include "core/app_state.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace velmora {

// A game the launcher has just started, handed to its watcher.
struct WatchedGame {
  platform::ChildProcess process;
  std::chrono::steady_clock::time_point started;
  std::filesystem::path outputLog;  // launcher-game-output.log
  std::filesystem::path clientLog;  // the game's own client-main.log
  std::string serverId;
};

// The log the player should read after the game ended: the game's own client log once the game ran long enough
// to have written one that tells more than its console output.
const std::filesystem::path& log_to_show(const WatchedGame& game, std::chrono::steady_clock::duration ran,
                                         std::chrono::milliseconds clientLogAfter);

// Follows the game on a thread of its own until the game ends; then clears runningServer, asks for the main window
// back and sends "game-exited" with `server`, `success` and `logPath`. Nobody waits for the thread: it reaches
// `app` and `shell` only while app.detachedThreads is open, and does nothing more once it is closed.
// Fails only when no thread can be started.
Result<void, std::string> watch_game(AppState& app, platform::Shell& shell, WatchedGame game,
                                     std::chrono::milliseconds clientLogAfter);

}  // namespace velmora
