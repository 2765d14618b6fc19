#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "app/command_line.h"
#include "app/startup.h"
#include "core/deployment.h"
#include "game/game_process.h"
#include "game/game_test_support.h"
#include "game/launch.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The command table of the program, but the game checks see only this test's own games.
Answer launch_own_game(CommandContext& context) { return launch(context.app, context.shell, {}); }

// `invoke launch` returns while the game still runs, and the game ends at once: its watcher wakes while (or after)
// the call takes down the state and the shell. Run under AddressSanitizer, any use of them after that is caught.
TEST(InvokeLaunch, GamesThatEndAtOnceNeverOutliveTheStateTheirWatcherReaches) {
  test::TempFolder root;
  const std::filesystem::path game = root.path() / "game";
  test::install_substitute_game(game, R"({"game": {"exitAfterMs": 0}})");
  const Command commands[] = {{"launch", RunsOn::task, launch_own_game}};
  Settings settings;
  settings.gamePath = game.string();
  InvokeRequest request;
  request.command = "launch";

  int launched = 0;
  for (int attempt = 0; attempt < 2000 && launched < 200; ++attempt) {
    auto app = assemble_app_state(load_deployment(std::nullopt).value(), test::known_folders_in(root.path()),
                                  settings);
    std::ostringstream out, events;
    const int status = run_invoke_on(std::move(app), commands, request, out, events);
    if (status == 0) {
      ++launched;
      EXPECT_TRUE(Json::parse(out.str()).contains("runningServer"));  // the game may already have ended
    } else {
      // The previous game has not quite ended yet.
      ASSERT_NE(out.str().find("game_running"), std::string::npos) << out.str();
      std::this_thread::sleep_for(2ms);
    }
  }
  EXPECT_EQ(launched, 200);
  for (int wait = 0; wait < 500 && game_process_running(); ++wait) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(100ms);  // the last watchers finish
}

}  // namespace
}  // namespace velmora
