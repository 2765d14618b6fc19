#include <gtest/gtest.h>

#include "base/json.h"

#include "game/client_settings_file.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

TEST(ClientSettingsFile, WriterSortsEveryLevelIndentsAndKeepsNumberKinds) {
  auto settings = ClientSettings::parse(R"({
    "stringSettings": {"playername": "Ёж", "Zeta": "z", "alpha": "a"},
    "intSettings": {"viewDistance": 256, "big": 18446744073709551615, "negative": -3},
    "floatSettings": {"ssaa": 1.0, "gammaLevel": 2.2, "tiny": 1e-7},
    "boolSettings": {},
    "stringListSettings": {"modPaths": ["Mods", {"b": 1, "a": 2}], "disabledMods": []}
  })");
  EXPECT_EQ(settings_file_text(settings),
            "{\n"
            "  \"boolSettings\": {},\n"
            "  \"floatSettings\": {\n"
            "    \"gammaLevel\": 2.2,\n"
            "    \"ssaa\": 1.0,\n"
            "    \"tiny\": 1e-07\n"
            "  },\n"
            "  \"intSettings\": {\n"
            "    \"big\": 18446744073709551615,\n"
            "    \"negative\": -3,\n"
            "    \"viewDistance\": 256\n"
            "  },\n"
            "  \"stringListSettings\": {\n"
            "    \"disabledMods\": [],\n"
            "    \"modPaths\": [\n"
            "      \"Mods\",\n"
            "      {\n"
            "        \"a\": 2,\n"
            "        \"b\": 1\n"
            "      }\n"
            "    ]\n"
            "  },\n"
            "  \"stringSettings\": {\n"
            "    \"Zeta\": \"z\",\n"
            "    \"alpha\": \"a\",\n"
            "    \"playername\": \"Ёж\"\n"
            "  }\n"
            "}");
}

TEST(ClientSettingsFile, LenientReadAnswersOnlyObjects) {
  test::TempFolder folder;
  const struct {
    const char* text;
    bool object;
  } cases[] = {
      {R"({"a": 1})", true},
      {"\xEF\xBB\xBF{\"a\": 1}", true},
      {"{}", true},
      {"[1]", false},
      {"\"text\"", false},
      {"{\"a\": 1", false},
      {"", false},
      {"{\"a\": \"\xff\"}", false},
  };
  for (const auto& c : cases) {
    test::write_text(folder.path() / "clientsettings.json", c.text);
    EXPECT_EQ(read_settings_leniently(folder.path(), "clientsettings.json").has_value(), c.object) << c.text;
  }
  EXPECT_FALSE(read_settings_leniently(folder.path(), "missing.json"));
}

TEST(ClientSettingsFile, StrictReadNamesTheFault) {
  test::TempFolder folder;
  auto missing = read_settings_strictly(folder.path(), "clientsettings.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), std::make_error_code(std::errc::no_such_file_or_directory).message());

  for (const char* damaged : {"{", "[]", "42", "null"}) {
    test::write_text(folder.path() / "clientsettings.json", damaged);
    auto read = read_settings_strictly(folder.path(), "clientsettings.json");
    ASSERT_FALSE(read.ok()) << damaged;
    EXPECT_EQ(read.error(), "Файл настроек игры повреждён") << damaged;
  }
}

// The writer recurses once per level, so a deeply nested file must never get as far as being written again.
TEST(ClientSettingsFile, NestingDeeperThanTheLimitIsNotJson) {
  const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_FALSE(parse_client_settings(R"({"a": )" + nested(200000) + "}"));
  EXPECT_FALSE(parse_client_settings(R"({"a": )" + nested(kJsonDepthLimit) + "}"));
  EXPECT_TRUE(parse_client_settings(R"({"a": )" + nested(kJsonDepthLimit - 1) + "}"));

  test::TempFolder folder;
  test::write_text(folder.path() / "clientsettings.json", R"({"a": )" + nested(100000) + "}");
  auto read = read_settings_strictly(folder.path(), "clientsettings.json");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Файл настроек игры повреждён");
}

TEST(ClientSettingsFile, MemberObjectReplacesWhatIsNotAnObject) {
  auto settings = ClientSettings::parse(R"({"kept": {"x": 1}, "array": [1], "text": "t"})");
  member_object(settings, "kept")["y"] = 2;
  member_object(settings, "array")["y"] = 2;
  member_object(settings, "text")["y"] = 2;
  member_object(settings, "new")["y"] = 2;
  EXPECT_EQ(settings, ClientSettings::parse(
                          R"({"kept": {"x": 1, "y": 2}, "array": {"y": 2}, "text": {"y": 2}, "new": {"y": 2}})"));
}

}  // namespace
}  // namespace velmora
