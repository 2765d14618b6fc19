#include <gtest/gtest.h>

#include <thread>

#include "game/force_close.h"
#include "game_test_support.h"
#include "platform/process.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;

// A shell in a process group of its own runs `command`, so what it starts is a grandchild of the test, as a
// program the player started would be no child of the launcher.
platform::ChildProcess shell_running(const std::string& command) {
  auto started = platform::spawn({.program = "/bin/sh", .arguments = {"-c", command + "; exit 0"},
                                  .workingFolder = {}, .output = {}, .errors = {}, .ownProcessGroup = true});
  if (!started) throw std::runtime_error(started.error());
  return std::move(*started);
}

// The game folder's Vintagestory.exe is a link to a real helper program (sleep). Only a process started under the
// game's name, or started by this launcher through the link, is a game; another process of that program is not
// counted, nor killed by the force close.
TEST(GameProcessLinks, AnotherProcessOfTheLinkedProgramIsNoGame) {
  test::GameFixture fixture;
  const fs::path folder = fixture.game_folder();
  fs::create_directories(folder);
  fs::create_symlink("/bin/sleep", folder / "Vintagestory.exe");
  fixture.app().settings.with([&](Settings& settings) { settings.gamePath = folder.string(); });
  const std::optional<std::string> executable = resolved_game_executable(fixture.app().settings.copy());
  ASSERT_EQ(executable, fs::canonical("/bin/sleep").string());
  const std::string linked = "'" + (folder / "Vintagestory.exe").string() + "'";

  struct Case {
    const char* name;
    std::string command;
    bool isGame;
  };
  const Case cases[] = {
      {"the program started by its own name elsewhere", "/bin/sleep 30", false},
      {"the program started by another program through the game's link", linked + " 30", true},
  };
  for (const Case& c : cases) {
    platform::ChildProcess shell = shell_running(c.command);
    // Wait until the shell has started its child; the check's answer is then stable.
    bool childStarted = false;
    for (int i = 0; i < 300 && !childStarted; ++i) {
      for (const platform::ProcessEntry& process : platform::list_processes()) {
        childStarted = childStarted || (process.parent == shell.pid() && process.name == "sleep");
      }
      if (!childStarted) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(childStarted) << c.name;

    EXPECT_EQ(game_running(fixture.app()), c.isGame) << c.name;
    if (!c.isGame) {
      ASSERT_TRUE(force_close_game({1s, 20ms}, executable).ok()) << c.name;
      EXPECT_FALSE(shell.try_wait()) << c.name << ": the unrelated process was killed";
    }
    shell.kill();
    shell.wait();
  }

  // Started by the launcher itself through the link: its child, counted by the resolved target too.
  auto direct = platform::spawn({.program = folder / "Vintagestory.exe", .arguments = {"30"}, .workingFolder = {},
                                 .output = {}, .errors = {}});
  ASSERT_TRUE(direct.ok());
  EXPECT_TRUE(game_running(fixture.app()));
  ASSERT_TRUE(force_close_game({5s, 20ms}, executable).ok());
  EXPECT_EQ(direct->wait(), -1);
}

}  // namespace
}  // namespace velmora
