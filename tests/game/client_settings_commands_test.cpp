#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
  auto answer = get_client_settings(fixture.app());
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

  fixture.app().runningServer.with([](auto& running) { running = "main"; });
  EXPECT_EQ((*get_client_settings(fixture.app()))["locked"], true);
}

// Every entry of the catalog the page receives, field by field, in order.
TEST(ClientSettingsGet, TheWholeCatalogInOrder) {
  struct Row {
    const char* key;
    const char* kind;
    const char* group;
    const char* label;
    const char* hint;
    double defaultValue, min, max, step, scale;
    const char* unit;
  };
  const Row rows[] = {
      {"viewDistance", "int", "Графика", "Дальность прорисовки", "Сильнее всего влияет на частоту кадров.", 256, 32, 1536, 32, 1, " блоков"},
      {"fieldOfView", "int", "Графика", "Угол обзора", "", 70, 20, 150, 1, 1, "°"},
      {"maxFps", "int", "Графика", "Предел кадров в секунду", "241 значит без ограничения.", 241, 15, 241, 1, 1, ""},
      {"vsyncMode", "int", "Графика", "Вертикальная синхронизация", "", 1, 0, 0, 1, 1, ""},
      {"ssaa", "float", "Графика", "Разрешение отрисовки", "Меньше 100 % заметно ускоряет игру, но картинка мягче.", 1, 0.25, 1, 0.25, 100, " %"},
      {"lodBiasFar", "float", "Графика", "Детализация вдали", "", 0.67, 0.35, 1, 0.01, 100, " %"},
      {"ssaoQuality", "int", "Графика", "Мягкие тени в углах (SSAO)", "0 значит выключено.", 0, 0, 2, 1, 1, ""},
      {"shadowMapQuality", "int", "Графика", "Качество теней", "0 значит выключено.", 0, 0, 4, 1, 1, ""},
      {"particleLevel", "int", "Графика", "Количество частиц", "", 100, 0, 100, 2, 1, " %"},
      {"maxDynamicLights", "int", "Графика", "Источники света", "", 10, 0, 100, 1, 1, ""},
      {"gammaLevel", "float", "Графика", "Гамма", "", 2.2, 0.3, 3, 0.05, 1, ""},
      {"bloom", "bool", "Графика", "Свечение", "", 1, 0, 1, 1, 1, ""},
      {"fxaa", "bool", "Графика", "Сглаживание (FXAA)", "", 1, 0, 1, 1, 1, ""},
      {"wavingStuff", "bool", "Графика", "Колыхание растений", "", 1, 0, 1, 1, 1, ""},
      {"smoothShadows", "bool", "Графика", "Плавные тени", "", 1, 0, 1, 1, 1, ""},
      {"ambientParticles", "bool", "Графика", "Частицы окружения", "", 1, 0, 1, 1, 1, ""},
      {"liquidFoamAndShinyEffect", "bool", "Графика", "Пена и блики на воде", "", 1, 0, 1, 1, 1, ""},
      {"highQualityAnimations", "bool", "Графика", "Анимации высокого качества", "", 1, 0, 1, 1, 1, ""},
      {"masterSoundLevel", "int", "Звук", "Общая громкость", "", 100, 0, 100, 1, 1, " %"},
      {"soundLevel", "int", "Звук", "Звуки", "", 100, 0, 100, 1, 1, " %"},
      {"entitySoundLevel", "int", "Звук", "Существа", "", 100, 0, 100, 1, 1, " %"},
      {"ambientSoundLevel", "int", "Звук", "Окружение", "", 100, 0, 100, 1, 1, " %"},
      {"weatherSoundLevel", "int", "Звук", "Погода", "", 100, 0, 100, 1, 1, " %"},
      {"musicLevel", "int", "Звук", "Музыка", "", 20, 0, 100, 1, 1, " %"},
      {"mouseSensivity", "int", "Управление", "Чувствительность мыши", "", 50, 1, 200, 5, 1, ""},
      {"invertMouseYAxis", "bool", "Управление", "Инвертировать мышь по вертикали", "", 0, 0, 1, 1, 1, ""},
      {"toggleSprint", "bool", "Управление", "Бег по нажатию, а не удержанием", "", 0, 0, 1, 1, 1, ""},
      {"separateCtrlKeyForMouse", "bool", "Управление", "Отдельная клавиша Ctrl для мыши", "", 0, 0, 1, 1, 1, ""},
      {"immersiveMouseMode", "bool", "Управление", "Погружающий режим мыши", "", 0, 0, 1, 1, 1, ""},
      {"viewBobbing", "bool", "Управление", "Покачивание камеры при ходьбе", "", 1, 0, 1, 1, 1, ""},
      {"cameraShakeStrength", "float", "Управление", "Сила тряски камеры", "", 1, 0, 1, 0.01, 100, " %"},
      {"guiScale", "float", "Интерфейс", "Масштаб интерфейса", "", 1, 0.5, 3, 0.125, 100, " %"},
      {"showCoordinateHud", "bool", "Интерфейс", "Показывать координаты", "", 0, 0, 1, 1, 1, ""},
      {"showBlockInfoHud", "bool", "Интерфейс", "Сведения о блоке под прицелом", "", 1, 0, 1, 1, 1, ""},
      {"showBlockInteractionHelp", "bool", "Интерфейс", "Подсказки о действиях с блоком", "", 1, 0, 1, 1, 1, ""},
      {"autoChat", "bool", "Интерфейс", "Открывать чат автоматически", "", 1, 0, 1, 1, 1, ""},
  };
  test::GameFixture fixture;
  auto answer = get_client_settings(fixture.app());
  ASSERT_TRUE(answer.ok()) << error_of(answer);
  const Json& catalog = (*answer)["catalog"];
  ASSERT_EQ(catalog.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    const Json expected = {{"key", row.key},     {"kind", row.kind},   {"group", row.group},
                           {"label", row.label}, {"hint", row.hint},   {"default", row.defaultValue},
                           {"min", row.min},     {"max", row.max},     {"step", row.step},
                           {"scale", row.scale}, {"unit", row.unit},   {"options", catalog[i]["options"]}};
    EXPECT_EQ(to_compact_json(catalog[i]), to_compact_json(expected)) << row.key;
    EXPECT_EQ(catalog[i]["options"].empty(), std::string(row.key) != "vsyncMode") << row.key;
  }
}

TEST(ClientSettingsGet, ValuesFromTheFileWithMistypedOnesAsDefaults) {
  test::GameFixture fixture;
  test::write_text(fixture.profile("main") / "clientsettings.json", R"({
    "intSettings": {"viewDistance": 512, "fieldOfView": "wide", "maxFps": 60.5},
    "boolSettings": {"bloom": false, "fxaa": 0},
    "floatSettings": [1, 2]
  })");
  auto answer = get_client_settings(fixture.app());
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
  auto answer = get_client_settings(fixture.app());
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
    auto answer = set_client_setting(fixture.app(), c.key, Json::parse(c.value), false);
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
  ASSERT_TRUE(set_client_setting(fixture.app(), "musicLevel", Json(35), false).ok());
  EXPECT_EQ(read_json(fixture.profile("main") / "clientsettings.json")["intSettings"]["musicLevel"], 35);
  EXPECT_FALSE(std::filesystem::exists(fixture.profile("test") / "clientsettings.json"));
  EXPECT_EQ(to_compact_json((*get_client_settings(fixture.app()))["values"]["musicLevel"]),
            "35.0");

  ASSERT_TRUE(set_client_setting(fixture.app(), "toggleSprint", Json(true), true).ok());
  for (const char* id : {"main", "test"}) {
    const ClientSettings file = read_json(fixture.profile(id) / "clientsettings.json");
    EXPECT_EQ(file["boolSettings"]["toggleSprint"], true) << id;
    EXPECT_EQ(file["stringListSettings"]["modPaths"].size(), 4u) << id;
  }
}

// The page reads the settings while a key's change is on its way: every read prepares the profile and rewrites the
// file, so without one lock over both a read could put back the value the change had just replaced.
TEST(ClientSettingsSet, AChangeIsNeverUndoneByAReadAtTheSameTime) {
  test::GameFixture fixture;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) ASSERT_TRUE(get_client_settings(fixture.app()).ok());
  });
  for (int value = 1; value <= 150; ++value) {
    ASSERT_TRUE(set_client_setting(fixture.app(), "mouseSensivity", Json(value), false).ok());
    auto read = get_client_settings(fixture.app());
    ASSERT_TRUE(read.ok());
    ASSERT_EQ((*read)["values"]["mouseSensivity"], Json(value)) << "a read undid the change to " << value;
  }
  done = true;
  reader.join();
}

TEST(ClientSettingsSet, RefusalsLeaveTheFileAsItWas) {
  test::GameFixture fixture;
  const std::filesystem::path file = fixture.profile("main") / "clientsettings.json";
  ASSERT_TRUE(get_client_settings(fixture.app()).ok());  // prepared once, sorted
  test::write_text(file, R"({"floatSettings": [1, 2], "intSettings": {"viewDistance": 64}})");
  ASSERT_TRUE(get_client_settings(fixture.app()).ok());
  const std::string before = test::read_text(file);

  auto section = set_client_setting(fixture.app(), "ssaa", Json(0.5), false);
  EXPECT_EQ(error_of(section), "client_settings: Файл настроек игры повреждён");
  auto unknown = set_client_setting(fixture.app(), "viewdistance", Json(64), false);
  EXPECT_EQ(error_of(unknown), "client_settings: Такой настройки нет");
  EXPECT_EQ(test::read_text(file), before);

  // Another section of the same file is still written.
  ASSERT_TRUE(set_client_setting(fixture.app(), "viewDistance", Json(128), false).ok());
  EXPECT_EQ(read_json(file)["floatSettings"], ClientSettings::parse("[1, 2]"));
  EXPECT_EQ(read_json(file)["intSettings"]["viewDistance"], 128);
}

TEST(ClientSettingsSet, RefusedWhileAGameRuns) {
  test::GameFixture fixture;
  fixture.install_game(R"({"game": {"runForever": true}})");
  fixture.app().runningServer.with([](auto& running) { running = "main"; });
  const CommandError refused{"game_running", "Закройте Vintage Story и попробуйте снова"};
  auto whileWatched = set_client_setting(fixture.app(), "bloom", Json(false), false);
  ASSERT_FALSE(whileWatched.ok());
  EXPECT_EQ(whileWatched.error(), refused);
  fixture.app().runningServer.with([](auto& running) { running.reset(); });
  test::OutsideGame outside(fixture.game_folder(), fixture.root() / "outside");
  auto whileOutside = set_client_setting(fixture.app(), "bloom", Json(false), false);
  ASSERT_FALSE(whileOutside.ok());
  EXPECT_EQ(whileOutside.error(), refused);
  EXPECT_EQ((*get_client_settings(fixture.app()))["locked"], true);
}

}  // namespace
}  // namespace velmora
