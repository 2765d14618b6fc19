#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "game/game_folder.h"
#include "game/version_probe.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(GameFolderCheck, NeedsBothRegularFilesWithLinksFollowed) {
  test::TempFolder root;
  auto folder = [&](const char* name) { return root.path() / name; };

  test::install_substitute_game(folder("good"));
  EXPECT_TRUE(is_game_folder(folder("good")));

  test::write_text(folder("no-api") / "Vintagestory.exe", "x");
  EXPECT_FALSE(is_game_folder(folder("no-api")));

  test::write_text(folder("api-is-folder") / "Vintagestory.exe", "x");
  std::filesystem::create_directories(folder("api-is-folder") / "VintagestoryAPI.dll");
  EXPECT_FALSE(is_game_folder(folder("api-is-folder")));

  test::write_text(folder("linked") / "real.exe", "x");
  test::write_text(folder("linked") / "real.dll", "x");
  std::filesystem::create_symlink("real.exe", folder("linked") / "Vintagestory.exe");
  std::filesystem::create_symlink("real.dll", folder("linked") / "VintagestoryAPI.dll");
  EXPECT_TRUE(is_game_folder(folder("linked")));
  std::filesystem::remove(folder("linked") / "real.dll");  // a dangling link fails
  EXPECT_FALSE(is_game_folder(folder("linked")));

  EXPECT_FALSE(is_game_folder(folder("missing")));
}

TEST(GameFolderDiscovery, StoredFolderFirstThenCandidatesInOrder) {
  test::TempFolder root;
  platform::KnownFolders known;
  known.roamingAppData = root.path() / "roaming";
  known.localAppData = root.path() / "local";
  known.programFiles = root.path() / "pf";
  known.programFilesX86 = root.path() / "pf86";
  const auto second = root.path() / "local" / "Programs" / "Vintage Story";
  const auto third = root.path() / "pf" / "Vintagestory";
  test::install_substitute_game(third);
  test::install_substitute_game(second);
  EXPECT_EQ(discover_game_folder(std::nullopt, known), second.string());
  EXPECT_EQ(discover_game_folder(std::string("/moved/away"), known), second.string());
  EXPECT_EQ(discover_game_folder(third.string(), known), third.string());

  test::install_substitute_game(root.path() / "roaming" / "Vintagestory");
  EXPECT_EQ(discover_game_folder(std::nullopt, known), (root.path() / "roaming" / "Vintagestory").string());

  known.localAppData.reset();
  known.roamingAppData.reset();
  EXPECT_EQ(discover_game_folder(std::nullopt, known), third.string());
  known.programFiles.reset();
  EXPECT_EQ(discover_game_folder(std::string("/moved/away"), known), std::nullopt);
}

// The game is started from its own folder, so a relative path passes nothing; and settings.json stores the path as
// JSON text, so a folder whose name is not UTF-8 cannot be stored.
TEST(GameFolderDiscovery, RelativeAndNonUtf8FoldersAreNeverStoredAsTheyAre) {
  test::AppFixture fixture;
  const auto game = fixture.root() / "games" / "vs";
  test::install_substitute_game(game);
  const std::filesystem::path relative = std::filesystem::relative(game);
  ASSERT_TRUE(relative.is_relative());
  EXPECT_FALSE(is_game_folder(relative));
  EXPECT_EQ(discover_game_folder(relative.string(), {}), std::nullopt);

  platform::KnownFolders known;
  known.programFiles = std::filesystem::relative(fixture.root() / "games");
  test::install_substitute_game(fixture.root() / "games" / "Vintagestory");
  EXPECT_EQ(discover_game_folder(std::nullopt, known), (fixture.root() / "games" / "Vintagestory").string());

  fixture.set_pick_answer(relative);
  EXPECT_EQ(fixture.call_ok("choose_game_folder")["game"]["path"], game.string());
  EXPECT_EQ(parse_settings(test::read_text(fixture.settings_file())).gamePath, game.string());

  const auto foreign = fixture.root() / "g\xff";
  test::install_substitute_game(foreign);
  fixture.set_pick_answer(foreign);
  EncodedAnswer refused = fixture.call("choose_game_folder");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(Json::parse(refused.json)["code"], "not_game_dir");
  EXPECT_EQ(parse_settings(test::read_text(fixture.settings_file())).gamePath, game.string());
  test::install_substitute_game(foreign / "Vintagestory");
  known.programFiles = foreign;
  EXPECT_EQ(discover_game_folder(std::nullopt, known), std::nullopt);
}

// A game that leaves a child holding its output: the answer does not wait for the child, and a time-out ends both.
TEST(VersionProbe, AChildHoldingTheOutputNeitherDelaysTheAnswerNorOutlivesATimeOut) {
  test::TempFolder root;
  const auto answering = root.path() / "answering";
  const auto hanging = root.path() / "hanging";
  test::install_substitute_game(answering, R"({"version":{"leaveChild":true}})");
  test::install_substitute_game(hanging, R"({"version":{"leaveChild":true,"hang":true}})");
  const auto copies_of = [](const std::filesystem::path& folder) {
    std::vector<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::error_code ignored;
      if (std::filesystem::read_symlink(entry.path() / "exe", ignored) == folder / "Vintagestory.exe") {
        ids.push_back(std::stoi(entry.path().filename().string()));
      }
    }
    return ids;
  };

  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(probe_game_version(answering, 5s), "1.21.6");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  for (int id : copies_of(answering)) ::kill(id, SIGKILL);  // the child left behind, ours to end

  started = std::chrono::steady_clock::now();
  EXPECT_EQ(probe_game_version(hanging, 300ms), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  std::vector<int> left = copies_of(hanging);
  for (int i = 0; i < 100 && !left.empty(); ++i) {
    std::this_thread::sleep_for(20ms);
    left = copies_of(hanging);
  }
  EXPECT_TRUE(left.empty());
  for (int id : left) ::kill(id, SIGKILL);
}

TEST(VersionProbe, ReadsTheFirstNonEmptyLineOfACleanExit) {
  struct Case {
    const char* config;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"", "1.21.6"},
      {R"({"version":{"output":"\n\n   1.20.4-rc.2 \t\n1.0\n"}})", "1.20.4-rc.2"},
      {R"({"version":{"output":"\r\n\u3000 1.19 \u00a0\r\n"}})", "1.19"},
      {R"({"version":{"output":"\n  \n"}})", std::nullopt},
      {R"({"version":{"output":"1.21.6\n","exitCode":1}})", std::nullopt},
      {R"({"version":{"output":"1.21.6\n","floodBytes":1048576}})", std::nullopt},  // fills the pipe, then waits
  };
  test::TempFolder root;
  int n = 0;
  for (const Case& c : cases) {
    auto folder = root.path() / std::to_string(n++);
    test::install_substitute_game(folder, c.config);
    EXPECT_EQ(probe_game_version(folder, 1500ms), c.expected) << c.config;
  }
  EXPECT_EQ(probe_game_version(root.path() / "not-installed", 1500ms), std::nullopt);
}

TEST(VersionProbe, HangingGameIsKilledAfterTheLimit) {
  test::TempFolder root;
  test::install_substitute_game(root.path(), R"({"version":{"hang":true}})");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(probe_game_version(root.path(), 300ms), std::nullopt);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 5s);
}

TEST(VersionProbe, ViewProbesOncePerFolderAndAgainAfterAChange) {
  test::AppFixture fixture;
  const auto failing = fixture.root() / "failing";
  test::install_substitute_game(failing, R"({"version":{"exitCode":1}})");
  const auto working = fixture.root() / "working";
  test::install_substitute_game(working, R"({"version":{"output":"2.0.0\n"}})");

  fixture.set_pick_answer(failing);
  Json view = fixture.call_ok("choose_game_folder");
  EXPECT_EQ(view["game"]["path"], failing.string());
  EXPECT_EQ(view["game"]["version"], nullptr);
  // A cached failure is not probed again: a game that now answers is not asked while the folder stays.
  test::write_text(failing / "substitute-game.json", R"({"version":{"output":"9.9\n"}})");
  EXPECT_EQ(fixture.call_ok("get_state")["game"]["version"], nullptr);

  fixture.set_pick_answer(working);
  EXPECT_EQ(fixture.call_ok("choose_game_folder")["game"]["version"], "2.0.0");
  fixture.set_pick_answer(failing);
  EXPECT_EQ(fixture.call_ok("choose_game_folder")["game"]["version"], "9.9");  // going back probes again
}

TEST(ChooseGameFolder, CancelRefusalAndSave) {
  test::AppFixture fixture;
  Json before = fixture.call_ok("get_state");
  EXPECT_EQ(fixture.call_ok("choose_game_folder"), before);  // cancelled
  EXPECT_FALSE(std::filesystem::exists(fixture.settings_file()));

  const auto empty = fixture.root() / "пустая папка";
  std::filesystem::create_directories(empty);
  fixture.set_pick_answer(empty);
  EncodedAnswer refused = fixture.call("choose_game_folder");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(Json::parse(refused.json)["code"], "not_game_dir");
  EXPECT_EQ(Json::parse(refused.json)["message"], "В папке " + empty.string() + " нет файлов Vintage Story");
  EXPECT_FALSE(std::filesystem::exists(fixture.settings_file()));

  const auto game = fixture.root() / "game";
  test::install_substitute_game(game);
  fixture.set_pick_answer(game);
  Json view = fixture.call_ok("choose_game_folder");
  EXPECT_EQ(view["game"]["path"], game.string());
  EXPECT_EQ(view["game"]["version"], "1.21.6");
  EXPECT_EQ(parse_settings(test::read_text(fixture.settings_file())).gamePath, game.string());
}

}  // namespace
}  // namespace velmora
