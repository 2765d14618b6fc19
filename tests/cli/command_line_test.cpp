#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "base/json.h"
#include "core/settings.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The launcher run as a separate program over empty scratch folders.
class CommandLine : public ::testing::Test {
 protected:
  test::ProcessOutcome invoke(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "invoke");
    return test::run_launcher(arguments, {"XDG_CONFIG_HOME=" + config().string(),
                                          "XDG_DATA_HOME=" + (root_.path() / "data").string(),
                                          "ProgramFiles=", "VELMORA_DEPLOYMENT="});
  }
  std::filesystem::path config() const { return root_.path() / "config"; }
  std::filesystem::path settings_file() const { return config() / "Velmora" / "settings.json"; }

  test::TempFolder root_;
};

TEST_F(CommandLine, FreshStateWritesNoFile) {
  auto run = invoke({"get_state"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            R"({"settings":{"selectedServer":"main","minimizeOnLaunch":true,"useProxy":false,"launchArgs":"","embers":true},)"
            R"("servers":[{"id":"main","name":"Игровой сервер","address":"203.0.113.10","directAddress":"203.0.113.10",)"
            R"("proxyAddress":"198.51.100.40","restricted":false,"access":true,"hasPassword":false},)"
            R"({"id":"test","name":"Тестовый сервер","address":"203.0.113.20:9020","directAddress":"203.0.113.20:9020",)"
            R"("proxyAddress":null,"restricted":true,"access":true,"hasPassword":false}],)"
            R"("game":{"path":null,"version":null},"runningServer":null})"
            "\n");
  EXPECT_FALSE(std::filesystem::exists(config() / "Velmora"));
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "data" / "Velmora"));
}

TEST_F(CommandLine, ExitStatusesOfErrors) {
  test::write_text(settings_file(), R"({"embers":false})");
  auto argumentError = invoke({"select_server", R"({"id":"main","proxy":"yes"})"});
  EXPECT_EQ(argumentError.exitCode, 1);
  EXPECT_TRUE(Json::parse(argumentError.out).is_string());
  EXPECT_EQ(test::read_text(settings_file()), R"({"embers":false})");

  auto commandError = invoke({"select_server", R"({"id":"x","proxy":true})"});
  EXPECT_EQ(commandError.exitCode, 1);
  EXPECT_EQ(commandError.out, "{\"code\":\"unknown_server\",\"message\":\"Такого сервера нет\"}\n");

  auto unknown = invoke({"nope"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_FALSE(unknown.err.empty());
}

TEST_F(CommandLine, StartUpDiscoversTheGameButKeepsTheFileUntilTheNextSave) {
  const auto game = config() / "Vintagestory";
  test::install_substitute_game(game);
  test::write_text(settings_file(), R"({"gamePath":"/moved/away","selectedServer":"test","serverAccess":{"test":false}})");
  auto run = invoke({"get_state"});
  Json view = Json::parse(run.out);
  EXPECT_EQ(view["game"]["path"], game.string());
  EXPECT_EQ(view["game"]["version"], "1.21.6");
  EXPECT_EQ(view["settings"]["selectedServer"], "main");
  EXPECT_EQ(parse_settings(test::read_text(settings_file())).gamePath, "/moved/away");

  invoke({"update_settings", R"({"patch":{}})"});
  Settings saved = parse_settings(test::read_text(settings_file()));
  EXPECT_EQ(saved.gamePath, game.string());
  EXPECT_EQ(saved.selectedServer, "main");
  EXPECT_EQ(saved.serverAccess.at("test"), false);  // kept as loaded
}

TEST_F(CommandLine, PickAnswersTheFolderDialog) {
  const auto game = root_.path() / "games" / "vs";
  test::install_substitute_game(game);
  auto run = invoke({"choose_game_folder", "--pick", game.string()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Json::parse(run.out)["game"]["path"], game.string());
  EXPECT_NE(run.err.find(R"({"event":"dialog","payload":{"kind":"folder","title":"Папка с Vintage Story"}})"),
            std::string::npos);

  auto cancelled = invoke({"choose_game_folder"});
  EXPECT_EQ(cancelled.exitCode, 0);
  EXPECT_EQ(Json::parse(cancelled.out)["game"]["path"], game.string());
}

TEST_F(CommandLine, BrokenDeploymentOverrideStopsStartUp) {
  test::write_text(root_.path() / "d.json", R"({"unknownMember":1})");
  auto run = test::run_launcher({"invoke", "get_state"}, {"XDG_CONFIG_HOME=" + config().string(),
                                                          "VELMORA_DEPLOYMENT=" + (root_.path() / "d.json").string()});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("unknownMember"), std::string::npos);
  EXPECT_EQ(run.out, "");
}

// Many launcher processes over one settings file, as several windows and command-line runs make: every save lands
// whole, none fails for nothing, and the stored password is never lost to a process that read a half-written file.
TEST_F(CommandLine, ManyLauncherProcessesAtOnceNeverTearOrLoseTheSettings) {
  const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + config().string(),
                                                "XDG_DATA_HOME=" + (root_.path() / "data").string(),
                                                "ProgramFiles=", "VELMORA_DEPLOYMENT="};
  auto stored = invoke({"set_server_password", R"({"id":"main","password":"секрет"})"});
  ASSERT_EQ(stored.exitCode, 0) << stored.out;

  std::atomic<bool> running{true};
  std::atomic<int> reads{0}, invalidReads{0};
  std::thread reader([&] {
    while (running) {
      const std::string text = test::read_text(settings_file());
      ++reads;
      if (!parse_json_strict(text) || parse_settings(text).serverPasswords.size() != 1) ++invalidReads;
    }
  });
  int failures = 0;
  std::string lastFailure;
  for (int round = 0; round < 30; ++round) {
    std::vector<std::unique_ptr<test::LauncherRun>> runs;
    for (int i = 0; i < 20; ++i) {
      const std::string patch = i % 2 ? R"({"patch":{"launchArgs":")" + std::string(i * 40, 'x') + R"("}})"
                                       : R"({"patch":{"embers":)" + std::string(round % 2 ? "true" : "false") + "}}";
      runs.push_back(std::make_unique<test::LauncherRun>(std::vector<std::string>{"invoke", "update_settings", patch},
                                                         environment));
    }
    for (auto& run : runs) {
      const test::ProcessOutcome outcome = run->wait();
      if (outcome.exitCode != 0) {
        ++failures;
        lastFailure = outcome.out + outcome.err;
      }
    }
    const std::string text = test::read_text(settings_file());
    ASSERT_TRUE(parse_json_strict(text).ok()) << "round " << round << ": " << text;
    ASSERT_EQ(parse_settings(text).serverPasswords, (std::map<std::string, std::string>{{"main", "секрет"}}))
        << "round " << round;
  }
  running = false;
  reader.join();
  EXPECT_EQ(failures, 0) << lastFailure;
  EXPECT_EQ(invalidReads, 0) << "of " << reads << " reads";
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(config() / "Velmora")) ++entries;
  EXPECT_EQ(entries, 1u) << "temporary files left beside settings.json";
}

// The test's own values replace inherited ones: a developer's real folders are never written by a test.
TEST_F(CommandLine, TheTestsEnvironmentReplacesTheInheritedOne) {
  const auto developer = root_.path() / "developer-config";
  const char* inherited = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved = inherited ? std::optional<std::string>(inherited) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", developer.c_str(), 1);
  auto run = invoke({"update_settings", R"({"patch":{"embers":false}})"});
  saved ? ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(std::filesystem::exists(settings_file()));
  EXPECT_FALSE(std::filesystem::exists(developer));
}

// The product's own limit: a game that never answers --version costs one view about ten seconds, once.
TEST_F(CommandLine, HangingVersionProbeIsKilledAfterTenSeconds) {
  const auto game = config() / "Vintagestory";
  test::install_substitute_game(game, R"({"version":{"hang":true}})");
  auto started = std::chrono::steady_clock::now();
  auto run = invoke({"get_state"});
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(Json::parse(run.out)["game"]["version"], nullptr);
  EXPECT_GE(took, 10s);
  EXPECT_LT(took, 14s);
  // No copy of that executable is left running.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code ignored;
    auto exe = std::filesystem::read_symlink(entry.path() / "exe", ignored);
    EXPECT_NE(exe, game / "Vintagestory.exe");
  }
}

}  // namespace
}  // namespace velmora
