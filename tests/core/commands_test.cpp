#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/settings.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

TEST(CommandBridge, ArgumentErrorsNameTheArgumentAndTheCommandAndChangeNothing) {
  struct Case {
    const char* command;
    std::string args;
    const char* mustMention;
  };
  const std::string deep = std::string(60000, '[') + std::string(60000, ']');
  const Case cases[] = {
      {"select_server", R"({"id":"main","proxy":"yes"})", "proxy"},
      {"select_server", R"({"proxy":true})", "id"},
      {"select_server", R"({"id":7,"proxy":true})", "id"},
      {"set_server_password", R"({"id":"test"})", "password"},
      {"update_settings", R"({})", "patch"},
      {"update_settings", R"({"patch":[]})", "patch"},
      {"update_settings", R"({"patch":{"embers":"no"}})", "embers"},
      {"update_settings", R"({"patch":{"launchArgs":false}})", "launchArgs"},
      {"update_settings", R"({"patch":{"embers":true,"embers":false}})", "embers"},
      {"get_state", R"([1])", "get_state"},
      {"get_state", R"({"a":1} trailing)", "get_state"},
      {"get_state", R"({"a":)" + deep + "}", "get_state"},
      // A NUL would silently cut the game's argument, so it never gets in.
      {"update_settings", R"({"patch":{"launchArgs":"-a\u0000-b"}})", "launchArgs"},
      {"set_server_password", R"({"id":"main","password":"secret\u0000cut"})", "password"},
  };
  test::AppFixture fixture;
  for (const Case& c : cases) {
    EncodedAnswer answer = fixture.call(c.command, c.args);
    ASSERT_FALSE(answer.ok) << c.command << " " << c.args;
    Json text = Json::parse(answer.json);
    ASSERT_TRUE(text.is_string()) << answer.json;
    EXPECT_NE(text.get<std::string>().find(c.command), std::string::npos) << answer.json;
    EXPECT_NE(text.get<std::string>().find(c.mustMention), std::string::npos) << answer.json;
  }
  EXPECT_FALSE(std::filesystem::exists(fixture.settings_file()));
  EXPECT_EQ(fixture.app().settings.copy(), Settings{});
}

TEST(CommandBridge, CommandErrorIsAnObjectWithCodeThenMessage) {
  test::AppFixture fixture;
  EncodedAnswer answer = fixture.call("select_server", R"({"id":"nowhere","proxy":false})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"({"code":"unknown_server","message":"Такого сервера нет"})");
}

TEST(CommandBridge, UnknownKeysAreIgnoredAndNullPatchMembersChangeNothing) {
  test::AppFixture fixture;
  Json view = fixture.call_ok("update_settings", R"({"patch":{"launchArgs":null,"colour":"red"},"extra":1})");
  EXPECT_EQ(view["settings"]["launchArgs"], "");
  // An empty change still writes the whole file.
  EXPECT_EQ(test::read_text(fixture.settings_file()), serialize_settings(Settings{}));
}

TEST(CommandBridge, UnknownCommandIsNotHandled) {
  test::AppFixture fixture;
  EXPECT_THROW(fixture.call("nope"), std::runtime_error);
  EXPECT_THROW(fixture.call("get_stat"), std::runtime_error);
}

TEST(UpdateSettings, UnwritableFolderAnswersIoAndKeepsTheNewValueInMemory) {
  test::AppFixture fixture;
  // A file where the data folder belongs blocks the write even for root, who ignores permission bits.
  test::write_text(fixture.app().folders.dataRoot, "not a folder");
  EncodedAnswer answer = fixture.call("update_settings", R"({"patch":{"embers":false,"launchArgs":"-x"}})");
  ASSERT_FALSE(answer.ok);
  Json error = Json::parse(answer.json);
  EXPECT_EQ(error["code"], "io");
  EXPECT_TRUE(error["message"].is_string());
  EXPECT_FALSE(error["message"].get<std::string>().empty());
  Json view = fixture.call_ok("get_state");
  EXPECT_EQ(view["settings"]["embers"], false);
  EXPECT_EQ(view["settings"]["launchArgs"], "-x");
}

TEST(UpdateSettings, ConcurrentChangesNeverTearTheFileAndEveryViewIsWhole) {
  test::AppFixture fixture;
  std::vector<std::thread> callers;
  std::atomic<int> failures{0};
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&, i] {
      for (int round = 0; round < 25; ++round) {
        std::string args = i % 2 ? R"({"patch":{"launchArgs":")" + std::to_string(i * 100 + round) + R"("}})"
                                 : R"({"patch":{"embers":)" + std::string(round % 2 ? "true" : "false") + "}}";
        const char* command = round % 3 == 0 ? "get_state" : "update_settings";
        EncodedAnswer answer = fixture.call(command, command == std::string("get_state") ? "{}" : args);
        Json view = Json::parse(answer.json);
        if (!answer.ok || view["servers"].size() != 2 || !view["settings"]["launchArgs"].is_string()) ++failures;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(failures, 0);
  // The file holds exactly the record that is in memory now.
  EXPECT_EQ(test::read_text(fixture.settings_file()), serialize_settings(fixture.app().settings.copy()));
  EXPECT_EQ(parse_settings(test::read_text(fixture.settings_file())), fixture.app().settings.copy());
}

TEST(GetState, TwoCallsAtOnceGiveEqualViews) {
  test::AppFixture fixture;
  // A game whose probe takes a while: the second view waits for the first one's probe and reuses it.
  const auto game = fixture.root() / "game";
  test::install_substitute_game(game, R"({"version":{"delayMs":300}})");
  fixture.app().settings.with([&](Settings& settings) { settings.gamePath = game.string(); });
  auto first = std::async(std::launch::async, [&] { return fixture.call("get_state"); });
  auto second = std::async(std::launch::async, [&] { return fixture.call("get_state"); });
  EncodedAnswer a = first.get(), b = second.get();
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, b.json);
  EXPECT_EQ(Json::parse(a.json)["game"]["version"], "1.21.6");
}

// Views waiting for a slow probe take workers out of use; other commands still run meanwhile.
TEST(GetState, ViewsWaitingForASlowProbeLeaveWorkersForOtherCommands) {
  test::AppFixture fixture;
  const auto game = fixture.root() / "game";
  test::install_substitute_game(game, R"({"version":{"delayMs":4000}})");
  fixture.app().settings.with([&](Settings& settings) { settings.gamePath = game.string(); });
  std::vector<std::future<EncodedAnswer>> views;
  for (int i = 0; i < 8; ++i) views.push_back(std::async(std::launch::async, [&] { return fixture.call("get_state"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  auto saved = std::async(std::launch::async, [&] {
    return fixture.call("update_settings", R"({"patch":{"embers":false}})");
  });
  // The change reaches the file long before the probe ends; the answer itself is a view and waits for it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  bool written = false;
  while (!written && std::chrono::steady_clock::now() < until) {
    written = std::filesystem::exists(fixture.settings_file()) &&
              !parse_settings(test::read_text(fixture.settings_file())).embers;
    if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(written);
  EXPECT_TRUE(saved.get().ok);
  for (auto& view : views) EXPECT_EQ(Json::parse(view.get().json)["game"]["version"], "1.21.6");
}

}  // namespace
}  // namespace velmora
