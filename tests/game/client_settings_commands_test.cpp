#include <gtest/gtest.h>

#include "game/client_settings_commands.h"
#include "game/client_settings_file.h"
#include "game_test_support.h"

namespace velmora {
namespace {

ClientSettings read_json(const std::filesystem::path& file) { return ClientSettings::parse(test::read_text(file)); }

std::string error_of(const Result<Json>& answer) {
  return answer.ok() ? "(no error)" : answer.error().code + ": " + answer.error().message;
}

TEST(ClientSettingsGet, CatalogDefaultsAndLockOnAFreshProfile) {
  test::GameFixture fixture;
  auto answer = get_client_settings(fixture.app(), test::own_processes());
  ASSERT_TRUE(answer.ok()) << error_of(answer);
  const Json& catalog = (*answer)["catalog"];
  ASSERT_EQ(catalog.size(), 36u);
  EXPECT_EQ(to_compact_json(catalog[0]),
            R"({"key":"viewDistance","kind":"int","group":"Графика","label":"Дальность прорисовки",)"
            R"("hint":"Сильнее всего влияет на частоту кадров.","default":256.0,"min":32.0,"max":1536.0,)"
            R"("step":32.0,"scale":1.0,"unit":" блоков","options":[]})");
  EXPECT_EQ(to_compact_json(catalog[3]["options"]), R"([[0,"Выключена"],[1,"Включена"],[2,"Включена, со сном"]])");
  EXPECT_EQ(to_compact_json(catalog[4]),
            R"({"key":"ssaa","kind":"float","group":"Графика","label":"Разрешение отрисовки",)"
            R"("hint":"Меньше 100 % заметно ускоряет игру, но картинка мягче.","default":1.0,"min":0.25,)"
            R"("max":1.0,"step":0.25,"scale":100.0,"unit":" %","options":[]})");
  EXPECT_EQ(catalog[35]["key"], "autoChat");
  EXPECT_EQ(catalog[24]["key"], "mouseSensivity");

  const Json& values = (*answer)["values"];
  ASSERT_EQ(values.size(), 36u);
  EXPECT_TRUE(std::is_sorted(values.items().begin(), values.items().end(),
                             [](const auto& a, const auto& b) { return a.key() < b.key(); }));
  EXPECT_EQ(to_compact_json(values["viewDistance"]), "256.0");
  EXPECT_EQ(to_compact_json(values["lodBiasFar"]), "0.67");
  EXPECT_EQ(values["bloom"], true);
  EXPECT_EQ(values["toggleSprint"], false);
  EXPECT_EQ((*answer)["locked"], false);
  std::vector<std::string> members;
  for (const auto& member : answer->items()) members.push_back(member.key());
  EXPECT_EQ(members, (std::vector<std::string>{"catalog", "values", "locked"}));

  {
    std::lock_guard guard(fixture.app().runningServerLock);
    fixture.app().runningServer = "main";
  }
  EXPECT_EQ((*get_client_settings(fixture.app(), test::own_processes()))["locked"], true);
}

TEST(ClientSettingsGet, ValuesFromTheFileWithMistypedOnesAsDefaults) {
  test::GameFixture fixture;
  test::write_text(fixture.profile("main") / "clientsettings.json", R"({
    "intSettings": {"viewDistance": 512, "fieldOfView": "wide", "maxFps": 60.5},
    "boolSettings": {"bloom": false, "fxaa": 0},
    "floatSettings": [1, 2]
  })");
  auto answer = get_client_settings(fixture.app(), test::own_processes());
  ASSERT_TRUE(answer.ok()) << error_of(answer);
  const Json& values = (*answer)["values"];
  EXPECT_EQ(to_compact_json(values["viewDistance"]), "512.0");
  EXPECT_EQ(to_compact_json(values["fieldOfView"]), "70.0");
  EXPECT_EQ(to_compact_json(values["maxFps"]), "60.5");
  EXPECT_EQ(values["bloom"], false);
  EXPECT_EQ(values["fxaa"], true);
  EXPECT_EQ(to_compact_json(values["ssaa"]), "1.0");
  EXPECT_EQ(to_compact_json(values["gammaLevel"]), "2.2");
}

TEST(ClientSettingsGet, UsesTheFileNameOfTheInstalledGame) {
  test::GameFixture fixture;
  fixture.install_game();
  test::write_text(fixture.profile("main") / "fplayclientsettings.json", R"({"intSettings": {"viewDistance": 64}})");
  test::write_text(fixture.profile("main") / "clientsettings.json", R"({"intSettings": {"viewDistance": 96}})");
  auto answer = get_client_settings(fixture.app(), test::own_processes());
  ASSERT_TRUE(answer.ok()) << error_of(answer);
  EXPECT_EQ(to_compact_json((*answer)["values"]["viewDistance"]), "64.0");
}

struct Conversion {
  const char* key;
  const char* value;
  const char* stored;  // the member's text in the written file, or nullptr when refused
};

TEST(ClientSettingsSet, ConvertsByKindClampsAndRounds) {
  const Conversion conversions[] = {
      {"viewDistance", "2000", "1536"},
      {"viewDistance", "33.5", "34"},
      {"viewDistance", "-1e300", "32"},
      {"fieldOfView", "20.5", "21"},
      {"fieldOfView", "70.49", "70"},
      {"particleLevel", "-1", "0"},
      {"mouseSensivity", "true", nullptr},
      {"ssaa", "0.3", "0.3"},
      {"ssaa", "1", "1.0"},
      {"ssaa", "0.1", "0.25"},
      {"gammaLevel", "5", "3.0"},
      {"vsyncMode", "2", "2"},
      {"vsyncMode", "0", "0"},
      {"vsyncMode", "3", nullptr},
      {"vsyncMode", "-1", nullptr},
      {"vsyncMode", "1.0", nullptr},
      {"vsyncMode", "18446744073709551615", nullptr},
      {"bloom", "false", "false"},
      {"bloom", "1", nullptr},
      {"viewDistance", "\"512\"", nullptr},
      {"bloom", "\"true\"", nullptr},
      {"ssaa", "null", nullptr},
      {"guiScale", "[1]", nullptr},
  };
  for (const Conversion& c : conversions) {
    test::GameFixture fixture;
    auto answer = set_client_setting(fixture.app(), c.key, Json::parse(c.value), false, test::own_processes());
    const std::string what = std::string(c.key) + " = " + c.value;
    if (!c.stored) {
      ASSERT_FALSE(answer.ok()) << what;
      EXPECT_EQ(answer.error(), (CommandError{"client_settings", "Недопустимое значение настройки " + std::string(c.key)}))
          << what;
      continue;
    }
    ASSERT_TRUE(answer.ok()) << what << ": " << error_of(answer);
    EXPECT_EQ(*answer, Json(nullptr));
    const std::string text = test::read_text(fixture.profile("main") / "clientsettings.json");
    EXPECT_NE(text.find("\"" + std::string(c.key) + "\": " + c.stored + "\n"), std::string::npos) << what << "\n" << text;
    EXPECT_EQ(text, settings_file_text(ClientSettings::parse(text))) << what;
  }
}

TEST(ClientSettingsSet, OneOrEveryProfileAndTheValueReadBack) {
  test::GameFixture fixture;
  ASSERT_TRUE(set_client_setting(fixture.app(), "musicLevel", Json(35), false, test::own_processes()).ok());
  EXPECT_EQ(read_json(fixture.profile("main") / "clientsettings.json")["intSettings"]["musicLevel"], 35);
  EXPECT_FALSE(std::filesystem::exists(fixture.profile("test") / "clientsettings.json"));
  EXPECT_EQ(to_compact_json((*get_client_settings(fixture.app(), test::own_processes()))["values"]["musicLevel"]),
            "35.0");

  ASSERT_TRUE(set_client_setting(fixture.app(), "toggleSprint", Json(true), true, test::own_processes()).ok());
  for (const char* id : {"main", "test"}) {
    const ClientSettings file = read_json(fixture.profile(id) / "clientsettings.json");
    EXPECT_EQ(file["boolSettings"]["toggleSprint"], true) << id;
    EXPECT_EQ(file["stringListSettings"]["modPaths"].size(), 4u) << id;
  }
}

TEST(ClientSettingsSet, RefusalsLeaveTheFileAsItWas) {
  test::GameFixture fixture;
  const std::filesystem::path file = fixture.profile("main") / "clientsettings.json";
  ASSERT_TRUE(get_client_settings(fixture.app(), test::own_processes()).ok());  // prepared once, sorted
  test::write_text(file, R"({"floatSettings": [1, 2], "intSettings": {"viewDistance": 64}})");
  ASSERT_TRUE(get_client_settings(fixture.app(), test::own_processes()).ok());
  const std::string before = test::read_text(file);

  auto section = set_client_setting(fixture.app(), "ssaa", Json(0.5), false, test::own_processes());
  EXPECT_EQ(error_of(section), "client_settings: Файл настроек игры повреждён");
  auto unknown = set_client_setting(fixture.app(), "viewdistance", Json(64), false, test::own_processes());
  EXPECT_EQ(error_of(unknown), "client_settings: Такой настройки нет");
  EXPECT_EQ(test::read_text(file), before);

  // Another section of the same file is still written.
  ASSERT_TRUE(set_client_setting(fixture.app(), "viewDistance", Json(128), false, test::own_processes()).ok());
  EXPECT_EQ(read_json(file)["floatSettings"], ClientSettings::parse("[1, 2]"));
  EXPECT_EQ(read_json(file)["intSettings"]["viewDistance"], 128);
}

TEST(ClientSettingsSet, RefusedWhileAGameRuns) {
  test::GameFixture fixture;
  fixture.install_game(R"({"game": {"runForever": true}})");
  {
    std::lock_guard guard(fixture.app().runningServerLock);
    fixture.app().runningServer = "main";
  }
  const CommandError refused{"game_running", "Закройте Vintage Story и попробуйте снова"};
  auto whileWatched = set_client_setting(fixture.app(), "bloom", Json(false), false, test::own_processes());
  ASSERT_FALSE(whileWatched.ok());
  EXPECT_EQ(whileWatched.error(), refused);
  {
    std::lock_guard guard(fixture.app().runningServerLock);
    fixture.app().runningServer.reset();
  }
  test::OutsideGame outside(fixture.game_folder(), fixture.root() / "outside");
  auto whileOutside = set_client_setting(fixture.app(), "bloom", Json(false), false, test::own_processes());
  ASSERT_FALSE(whileOutside.ok());
  EXPECT_EQ(whileOutside.error(), refused);
  EXPECT_EQ((*get_client_settings(fixture.app(), test::own_processes()))["locked"], true);
}

}  // namespace
}  // namespace velmora
