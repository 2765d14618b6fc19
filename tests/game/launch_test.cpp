#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "game/launch.h"
#include "game_test_support.h"
#include "platform/file_roots.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

Json argument_record(const std::filesystem::path& profile) {
  return Json::parse(test::read_text(profile / "substitute-game-args.json"));
}

LaunchOptions own_games(std::chrono::milliseconds clientLogAfter = 15s) { return {clientLogAfter}; }

TEST(LaunchArguments, FixedOnesThenThePasswordThenWordsWithoutQuoting) {
  const std::filesystem::path profile = "/data/Velmora/profiles/main";
  using Words = std::vector<std::string>;
  const Words fixed = {"--dataPath", "/data/Velmora/profiles/main", "--connect", "203.0.113.10:42420"};
  const auto with = [&](Words more) {
    Words all = fixed;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  EXPECT_EQ(game_arguments(profile, "203.0.113.10:42420", std::nullopt, ""), fixed);
  EXPECT_EQ(game_arguments(profile, "203.0.113.10:42420", std::nullopt, " \t\n "), fixed);
  EXPECT_EQ(game_arguments(profile, "203.0.113.10:42420", "p w", ""), with({"--pw", "p w"}));
  EXPECT_EQ(game_arguments(profile, "203.0.113.10:42420", "", "  -a    -b  "), with({"--pw", "", "-a", "-b"}));
  EXPECT_EQ(game_arguments(profile, "203.0.113.10:42420", std::nullopt, "--x \"C:\\My Mods\""),
            with({"--x", "\"C:\\My", "Mods\""}));
  EXPECT_EQ(game_arguments(profile, "203.0.113.10:42420", std::nullopt, "один\u3000два\u00a0три"),
            with({"один", "два", "три"}));
}

TEST(Launch, StartsTheGameWithItsArgumentsAndOneLogForBothStreams) {
  Settings settings;
  settings.launchArgs = "  --first   \"C:\\My Folder\"\u2003last ";
  settings.serverPasswords = {{"main", "пароль с пробелом"}, {"test", "other"}};
  test::GameFixture fixture(settings);
  fixture.install_game(R"({"game": {"exitAfterMs": 200, "stdoutLines": ["out 1", "out 2", "out 3"],
                                    "stderrLines": ["err 1", "err 2"]}})");
  const std::filesystem::path profile = fixture.profile("main");
  const std::filesystem::path outputLog = profile / "Logs" / "launcher-game-output.log";
  test::write_text(outputLog, "the previous game's output\n");

  auto view = launch(fixture.app(), fixture.shell(), own_games());
  ASSERT_TRUE(view.ok()) << view.error().message;
  EXPECT_EQ((*view)["runningServer"], "main");
  EXPECT_EQ((*view)["game"]["path"], fixture.game_folder().string());

  auto exited = fixture.shell().wait_for_payload("game-exited");
  ASSERT_TRUE(exited);
  EXPECT_EQ(to_compact_json(*exited),
            to_compact_json(Json{{"server", "main"}, {"success", true}, {"logPath", outputLog.string()}}));
  EXPECT_EQ(fixture.app().runningServer.copy(), std::nullopt);
  EXPECT_EQ(fixture.shell().event_names(), (std::vector<std::string>{"window", "window", "game-exited"}));

  const Json record = argument_record(profile);
  EXPECT_EQ(record["argv"], Json::array({"--dataPath", profile.string(), "--connect", "203.0.113.10", "--pw",
                                         "пароль с пробелом", "--first", "\"C:\\My", "Folder\"", "last"}));
  EXPECT_EQ(record["cwd"], fixture.game_folder().string());
  EXPECT_EQ(test::read_text(outputLog), "out 1\nerr 1\nout 2\nerr 2\nout 3\n");
  // The profile was prepared with the file name the installed library names.
  EXPECT_TRUE(std::filesystem::exists(profile / "fplayclientsettings.json"));
}

TEST(Launch, RelayAddressNoPasswordAndTheWindowLeftAlone) {
  Settings settings;
  settings.minimizeOnLaunch = false;
  settings.useProxy = true;
  test::GameFixture fixture(settings);
  fixture.install_game(R"({"game": {"exitAfterMs": 100}})");
  ASSERT_TRUE(launch(fixture.app(), fixture.shell(), own_games()).ok());
  ASSERT_TRUE(fixture.shell().wait_for_payload("game-exited"));
  EXPECT_EQ(argument_record(fixture.profile("main"))["argv"],
            Json::array({"--dataPath", fixture.profile("main").string(), "--connect", "198.51.100.40"}));
  // Restoring a window that was never minimised changes nothing, and is still asked for.
  EXPECT_EQ(fixture.shell().event_names(), (std::vector<std::string>{"window", "game-exited"}));
  EXPECT_EQ(fixture.shell().events()[0]["payload"]["call"], "restore");
}

TEST(Launch, ExitCodeAndRunningTimeDecideSuccessAndTheLogToShow) {
  const struct {
    const char* name;
    const char* game;
    std::chrono::milliseconds clientLogAfter;
    bool success;
    const char* log;
  } cases[] = {
      {"early crash", R"({"game": {"exitAfterMs": 100, "exitCode": 3}})", 2s, false, "launcher-game-output.log"},
      {"long normal run", R"({"game": {"exitAfterMs": 600}})", 300ms, true, "client-main.log"},
      {"long run ending badly", R"({"game": {"exitAfterMs": 600, "exitCode": 1}})", 300ms, false, "client-main.log"},
  };
  for (const auto& c : cases) {
    test::GameFixture fixture;
    fixture.install_game(c.game);
    ASSERT_TRUE(launch(fixture.app(), fixture.shell(), own_games(c.clientLogAfter)).ok()) << c.name;
    auto exited = fixture.shell().wait_for_payload("game-exited");
    ASSERT_TRUE(exited) << c.name;
    EXPECT_EQ((*exited)["success"], c.success) << c.name;
    EXPECT_EQ((*exited)["logPath"], (fixture.profile("main") / "Logs" / c.log).string()) << c.name;
    EXPECT_TRUE(std::filesystem::exists((*exited)["logPath"].get<std::string>())) << c.name;
  }
}

struct Refusal {
  const char* name;
  std::function<void(test::GameFixture&)> arrange;
  CommandError expected;
};

TEST(Launch, RefusalsInStepOrderStartNothing) {
  const auto set = [](auto change) {
    return [change](test::GameFixture& fixture) {
      fixture.app().settings.with(change);
    };
  };
  const Refusal refusals[] = {
      {"no such server", set([](Settings& s) { s.selectedServer = "nowhere"; }),
       {"unknown_server", "Сервер не выбран"}},
      {"restricted server before the game folder is looked at",
       set([](Settings& s) {
         s.selectedServer = "test";
         s.serverAccess = {{"test", false}};
         s.gamePath.reset();
       }),
       {"no_access", "Нет доступа к этому серверу"}},
      {"empty address", set([](Settings& s) { s.serverAddresses = {{"main", ""}}; }),
       {"no_address", "Адрес сервера пока не задан"}},
      {"no game folder", set([](Settings& s) { s.gamePath.reset(); }), {"no_game", "Укажите папку с игрой"}},
      {"game folder without the API library",
       [](test::GameFixture& fixture) { std::filesystem::remove(fixture.game_folder() / "VintagestoryAPI.dll"); },
       {"no_game", "Укажите папку с игрой"}},
      {"a game the launcher started",
       [](test::GameFixture& fixture) { fixture.app().runningServer.with([](auto& running) { running = "test"; }); },
       {"game_running", "Игра уже открыта"}},
      // A file where the profiles folder belongs: the file layer names the wrong type of entry.
      {"profiles folder cannot be created",
       [](test::GameFixture& fixture) { test::write_text(fixture.app().folders.profiles(), "file"); },
       {"io", std::error_code(platform::FileAccessError::wrongType).message()}},
      {"a relative game folder, as a hand-edited file may hold",
       [](test::GameFixture& fixture) {
         const std::string relative = std::filesystem::relative(fixture.game_folder()).string();
         fixture.app().settings.with([&](Settings& s) { s.gamePath = relative; });
       },
       {"no_game", "Укажите папку с игрой"}},
      {"a password with a NUL, which would reach the game cut",
       set([](Settings& s) { s.serverPasswords = {{"main", std::string("secret\0cut", 10)}}; }),
       {"spawn_failed", "Не удалось запустить игру: аргумент содержит нулевой символ"}},
      {"game program cannot be started",
       [](test::GameFixture& fixture) { ::chmod((fixture.game_folder() / "Vintagestory.exe").c_str(), 0644); },
       {"spawn_failed",
        "Не удалось запустить игру: " + std::make_error_code(std::errc::permission_denied).message()}},
  };
  for (const Refusal& refusal : refusals) {
    test::GameFixture fixture;
    fixture.install_game(R"({"game": {"exitAfterMs": 100}})");
    refusal.arrange(fixture);
    const auto before = fixture.app().runningServer.copy();
    auto answer = launch(fixture.app(), fixture.shell(), own_games());
    ASSERT_FALSE(answer.ok()) << refusal.name;
    EXPECT_EQ(answer.error(), refusal.expected) << refusal.name;
    EXPECT_EQ(fixture.app().runningServer.copy(), before) << refusal.name;
    EXPECT_FALSE(std::filesystem::exists(fixture.profile("main") / "substitute-game-args.json")) << refusal.name;
    EXPECT_TRUE(fixture.shell().event_names().empty()) << refusal.name;
  }
}

TEST(Launch, AGameStartedOutsideTheLauncherBlocksIt) {
  test::GameFixture fixture;
  fixture.install_game(R"({"game": {"runForever": true}})");
  test::OutsideGame outside(fixture.game_folder(), fixture.root() / "outside");
  auto answer = launch(fixture.app(), fixture.shell(), own_games());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), (CommandError{"game_running", "Игра уже открыта"}));
  EXPECT_EQ(fixture.app().runningServer.copy(), std::nullopt);
}

}  // namespace
}  // namespace velmora
