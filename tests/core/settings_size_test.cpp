#include <gtest/gtest.h>

#include "core/settings.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

// A record whose file is exactly `bytes` long, padded through the launch arguments.
Settings settings_of_file_size(size_t bytes) {
  Settings settings;
  settings.gamePath = "/games/Vintagestory";
  settings.serverPasswords = {{"test", "пароль"}};
  const size_t base = serialize_settings(settings).size();
  settings.launchArgs.assign(bytes - base, 'a');
  return settings;
}

// Whatever the launcher saves, it can read back at the next start; a record too large to read back is refused
// and the file on disk stays the last one saved.
TEST(SettingsSize, ASaveIsReadBackOrRefusedAroundTheReadLimit) {
  test::TempFolder folder;
  const auto file = folder.path() / "settings.json";
  for (size_t bytes : {kSettingsFileLimit - 1, kSettingsFileLimit}) {
    const Settings fits = settings_of_file_size(bytes);
    ASSERT_TRUE(save_settings(file, fits).ok()) << bytes;
    EXPECT_EQ(std::filesystem::file_size(file), bytes);
    EXPECT_EQ(load_settings(file), fits) << bytes;
  }
  const Settings lastSaved = load_settings(file);
  auto refused = save_settings(file, settings_of_file_size(kSettingsFileLimit + 1));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), SettingsSaveError::tooLarge);
  EXPECT_EQ(load_settings(file), lastSaved);
}

// Each text the player stores is bounded; at the bound it is stored, one byte past it is an argument error that
// changes nothing.
TEST(SettingsSize, StoredTextsAreBounded) {
  const std::string atLimit(kStoredTextLimit, 'x');
  const std::string pastLimit(kStoredTextLimit + 1, 'x');
  struct Case {
    const char* command;
    std::string args;
    bool accepted;
  };
  const Case cases[] = {
      {"set_server_password", Json{{"id", "test"}, {"password", atLimit}}.dump(), true},
      {"set_server_password", Json{{"id", "test"}, {"password", pastLimit}}.dump(), false},
      {"set_server_password", Json{{"id", pastLimit}, {"password", "x"}}.dump(), false},
      {"update_settings", Json{{"patch", {{"launchArgs", atLimit}}}}.dump(), true},
      {"update_settings", Json{{"patch", {{"launchArgs", pastLimit}}}}.dump(), false},
  };
  for (const Case& c : cases) {
    test::AppFixture fixture;
    EncodedAnswer answer = fixture.call(c.command, c.args);
    EXPECT_EQ(answer.ok, c.accepted) << c.command << " " << c.args.size();
    if (!c.accepted) {
      EXPECT_NE(answer.json.find(std::to_string(kStoredTextLimit)), std::string::npos) << answer.json;
      EXPECT_EQ(fixture.app().settings.copy(), Settings{});
    }
  }
}

// The way the file once passed the read limit: many large passwords, each within its own bound. The save that
// would pass it is refused with a clear error, and the next start still reads every earlier password.
TEST(SettingsSize, PasswordsPastTheFileLimitAreRefusedAndNothingEarlierIsLost) {
  test::AppFixture fixture;
  fixture.app().settings.with([](Settings& settings) { settings.gamePath = "/games/Vintagestory"; });
  // Control characters are written as \u escapes: six bytes in the file for each byte of the password.
  const std::string password(kStoredTextLimit, '\x01');
  int stored = 0;
  EncodedAnswer answer;
  for (; stored < 100; ++stored) {
    answer = fixture.call("set_server_password", Json{{"id", "s" + std::to_string(stored)}, {"password", password}}.dump());
    if (!answer.ok) break;
  }
  ASSERT_FALSE(answer.ok);
  ASSERT_GT(stored, 0);
  const Json error = Json::parse(answer.json);
  EXPECT_EQ(error["code"], "io");
  EXPECT_EQ(error["message"],
            "Настройки не сохранены: файл настроек стал бы больше 4 МиБ, и лаунчер не смог бы его прочитать");

  const Settings next = load_settings(fixture.settings_file());
  EXPECT_EQ(next.gamePath, "/games/Vintagestory");
  EXPECT_EQ(next.serverPasswords.size(), static_cast<size_t>(stored));
  EXPECT_LE(std::filesystem::file_size(fixture.settings_file()), kSettingsFileLimit);
}

}  // namespace
}  // namespace velmora
