#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/force_close.h"
#include "game/launch.h"
#include "game_test_support.h"
#include "platform/process.h"
#include "platform/process_list.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRunForever = R"({"game": {"runForever": true}})";

// Waits until the check gives `expected`, for at most two seconds.
bool check_settles_on(bool expected, const std::optional<std::string>& gameExecutable = {}) {
  for (auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;) {
    if (game_process_running(gameExecutable) == expected) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(GameProcessCheck, ExactNameOnlyAndAnEndedGameIsNoGame) {
  test::TempFolder root;
  test::install_game_as(root.path() / "lower", "vintagestory.exe", kRunForever);
  test::install_game_as(root.path() / "game", "Vintagestory.exe", kRunForever);

  test::OutsideGame lookalike(root.path() / "lower", root.path() / "lower-data", "vintagestory.exe");
  EXPECT_FALSE(game_process_running());

  {
    // "Vintagestory.exe" is 16 bytes: a check reading the kernel's 15-byte command name would miss it.
    test::OutsideGame game(root.path() / "game", root.path() / "data");
    EXPECT_TRUE(game_process_running());
    EXPECT_EQ(listed_game_processes().size(), 1u);

    // Killed but not yet reaped: a zombie, which is no game.
    game.process().kill();
    EXPECT_TRUE(check_settles_on(false));
  }
  EXPECT_FALSE(game_process_running());
}

TEST(GameProcessCheck, ProcessLivenessOfRunningEndedAndVanishedProcesses) {
  test::TempFolder root;
  test::install_game_as(root.path() / "game", "Vintagestory.exe", kRunForever);
  test::OutsideGame game(root.path() / "game", root.path() / "data");
  const platform::ProcessId id = game.process().pid();
  EXPECT_EQ(platform::process_liveness(id), platform::ProcessLiveness::running);
  game.process().kill();
  for (int i = 0; i < 200 && platform::process_liveness(id) != platform::ProcessLiveness::ended; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(platform::process_liveness(id), platform::ProcessLiveness::ended);
  game.process().wait();
  EXPECT_EQ(platform::process_liveness(id), platform::ProcessLiveness::ended);
}

TEST(GameProcessCheck, ProcessesEndingWhileListedAreLeftOutWithoutFailing) {
  std::atomic<bool> done{false};
  // Short-lived children end at every point of a listing, between the directory read and each file read.
  std::vector<std::thread> churn;
  for (int i = 0; i < 3; ++i) {
    churn.emplace_back([&] {
      while (!done) {
        auto child = platform::spawn({.program = "/bin/sleep", .arguments = {"0.001"}, .workingFolder = {},
                                      .output = {}, .errors = {}});
        if (child) child->wait();
      }
    });
  }
  auto steady = platform::spawn({.program = "/bin/sleep", .arguments = {"infinity"}, .workingFolder = {}, .output = {},
                                 .errors = {}});
  ASSERT_TRUE(steady.ok());
  const platform::ProcessId self = platform::current_process_id();
  // A child caught between its start and its exec still runs this program.
  const std::string ownName = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  int roundsMissingTheSteadyChild = 0, wronglyNamedChildren = 0;
  for (int round = 0; round < 1000; ++round) {
    bool steadySeen = false;
    for (const platform::ProcessEntry& process : platform::list_processes()) {
      if (process.id == steady->pid()) steadySeen = process.parent == self && process.name == "sleep";
      // Every child is a sleep: one caught while ending is either left out, a zombie, or listed by its name.
      // One whose exe and command line are already released while it ends has no name to read.
      const bool knownName = process.name == "sleep" || process.name == ownName || process.name.empty();
      if (process.parent == self && !process.zombie && !knownName) ++wronglyNamedChildren;
    }
    if (!steadySeen) ++roundsMissingTheSteadyChild;
  }
  done = true;
  for (auto& thread : churn) thread.join();
  steady->kill();
  steady->wait();
  EXPECT_EQ(roundsMissingTheSteadyChild, 0);
  EXPECT_EQ(wronglyNamedChildren, 0);
}

// A game folder whose Vintagestory.exe is a link: the running game's executable is the link's target, under
// another name, and the checks must still see it.
TEST(GameProcessCheck, AGameStartedThroughALinkIsSeenAndForceClosed) {
  test::GameFixture fixture;
  fixture.install_game(kRunForever);
  const auto folder = fixture.game_folder();
  std::filesystem::rename(folder / "Vintagestory.exe", folder / "vs-client");
  std::filesystem::create_symlink("vs-client", folder / "Vintagestory.exe");
  const std::optional<std::string> executable = resolved_game_executable(fixture.app().settings.copy());
  ASSERT_EQ(executable, std::filesystem::canonical(folder / "vs-client").string());

  test::OutsideGame game(folder, fixture.root() / "data");
  EXPECT_TRUE(check_settles_on(true, executable));
  // Started through the link, it runs as vs-client but was started under the game's name. That name is readable a
  // moment after the executable's link (the kernel sets the arguments later in the exec), so it is waited for too.
  EXPECT_TRUE(check_settles_on(true));
  EXPECT_EQ(require_game_closed(fixture.app()).error().code, "game_running");

  ASSERT_TRUE(force_close_game({5s, 20ms}, executable).ok());
  EXPECT_EQ(game.process().wait(), -1);
}

TEST(ForceClose, EndsEveryGameAndAnswersNull) {
  test::TempFolder root;
  test::install_game_as(root.path() / "game", "Vintagestory.exe", kRunForever);
  test::OutsideGame first(root.path() / "game", root.path() / "first");
  test::OutsideGame second(root.path() / "game", root.path() / "second");

  auto answer = force_close_game({5s, 20ms});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(*answer, Json(nullptr));
  EXPECT_EQ(first.process().wait(), -1);  // ended by a signal
  EXPECT_EQ(second.process().wait(), -1);
}

TEST(ForceClose, NoGameAnswersAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  auto answer = force_close_game({5s, 1s});
  ASSERT_TRUE(answer.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(ForceClose, AGameStillRunningAfterThePollWindowFails) {
  test::TempFolder root;
  test::install_game_as(root.path() / "game", "Vintagestory.exe", kRunForever);
  test::OutsideGame killed(root.path() / "game", root.path() / "killed");
  request_game_processes_end();
  // A game that was not there when the kill requests went out survives them.
  test::OutsideGame survivor(root.path() / "game", root.path() / "survivor");

  const auto start = std::chrono::steady_clock::now();
  auto answer = wait_for_game_processes_end({300ms, 50ms});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            (CommandError{"force_close", "Не удалось закрыть игру. Закройте её через диспетчер задач"}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(killed.process().wait(), -1);
  EXPECT_FALSE(survivor.process().try_wait());
}

TEST(ForceClose, ALaunchedGameEndsAsAFailureAndClearsTheRunningServer) {
  test::GameFixture fixture;
  fixture.install_game(kRunForever);
  ASSERT_TRUE(launch(fixture.app(), fixture.shell(), {}).ok());
  ASSERT_TRUE(force_close_game({5s, 20ms}).ok());
  auto exited = fixture.shell().wait_for_payload("game-exited");
  ASSERT_TRUE(exited);
  EXPECT_EQ((*exited)["success"], false);
  EXPECT_EQ(fixture.app().runningServer.copy(), std::nullopt);
}

}  // namespace
}  // namespace velmora
