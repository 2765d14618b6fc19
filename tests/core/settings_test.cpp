#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "core/settings.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

struct LoadCase {
  const char* name;
  std::string text;
  Settings expected;
};

Settings with_embers_off() {
  Settings s;
  s.embers = false;
  return s;
}

Settings full() {
  Settings s;
  s.gamePath = "C:\\Games\\Vintagestory";
  s.selectedServer = "test";
  s.minimizeOnLaunch = false;
  s.useProxy = true;
  s.launchArgs = "-fast";
  s.embers = false;
  s.serverPasswords = {{"test", "пароль"}};
  s.serverAddresses = {{"main", "10.0.0.1:42420"}};
  s.serverAccess = {{"test", false}};
  return s;
}

TEST(SettingsLoad, TableOfFiles) {
  const LoadCase cases[] = {
      {"empty text", "", Settings{}},
      {"only embers", R"({"embers": false})", with_embers_off()},
      {"null for a boolean", R"({"embers": false, "minimizeOnLaunch": null})", Settings{}},
      {"number for a string", R"({"embers": false, "launchArgs": 5})", Settings{}},
      {"unknown key ignored", R"({"embers": false, "colour": "red"})", with_embers_off()},
      {"trailing text", R"({"embers": false} x)", Settings{}},
      {"trailing white space", "{\"embers\": false} \n\t", with_embers_off()},
      {"repeated key", R"({"embers": false, "embers": false})", Settings{}},
      {"repeated key in a map", R"({"embers": false, "serverAccess": {"a": true, "a": true}})", Settings{}},
      {"wrong map value", R"({"embers": false, "serverAccess": {"test": "no"}})", Settings{}},
      {"map is null", R"({"embers": false, "serverPasswords": null})", Settings{}},
      {"not an object", R"([{"embers": false}])", Settings{}},
      {"not JSON", "embers=false", Settings{}},
      {"invalid UTF-8", "{\"launchArgs\": \"\xff\", \"embers\": false}", Settings{}},
      // The launcher writes no byte-order mark: a file starting with one is foreign and disregarded.
      {"byte-order mark", "\xEF\xBB\xBF{\"embers\": false}", Settings{}},
      {"gamePath null", R"({"gamePath": null, "embers": false})", with_embers_off()},
      {"everything", serialize_settings(full()), full()},
  };
  for (const LoadCase& c : cases) {
    EXPECT_EQ(parse_settings(c.text), c.expected) << c.name;
  }
}

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Texts that once crashed the launcher at every start or were read wrongly.
TEST(SettingsLoad, DeepNestingNulBytesEmptyKeysAndHugeNumbers) {
  const LoadCase cases[] = {
      {"100 000 levels under an unknown key", R"({"embers": false, "x": )" + nested(100000) + "}", Settings{}},
      {"the deepest nesting allowed", R"({"embers": false, "x": )" + nested(kJsonDepthLimit - 1) + "}",
       with_embers_off()},
      {"one level deeper", R"({"embers": false, "x": )" + nested(kJsonDepthLimit) + "}", Settings{}},
      {"brackets inside a text do not count", R"({"embers": false, "x": ")" + std::string(5000, '[') + R"("})",
       with_embers_off()},
      {"repeated empty key", R"({"embers": false, "": 1, "": 2})", Settings{}},
      {"one empty key", R"({"embers": false, "": 1})", with_embers_off()},
      {"text after a NUL byte", std::string("{\"embers\": false}\0garbage", 25), Settings{}},
      {"a NUL byte alone after the object", std::string("{\"embers\": false}\0", 18), Settings{}},
      {"1e400 in an unknown member", R"({"embers": false, "x": [1e400, -1E+400, 1e-400, 0.5]})", with_embers_off()},
      {"1e400 where a boolean belongs", R"({"embers": 1e400})", Settings{}},
  };
  for (const LoadCase& c : cases) {
    EXPECT_EQ(parse_settings(c.text), c.expected) << c.name;
  }
}

TEST(SettingsSave, ExactBytes) {
  Settings s;
  s.gamePath = "C:\\Games\\Vintagestory";
  s.launchArgs = "--тест \"x\"";
  s.serverPasswords = {{"test", "секрет"}, {"main", "a"}};
  EXPECT_EQ(serialize_settings(s),
            "{\n"
            "  \"gamePath\": \"C:\\\\Games\\\\Vintagestory\",\n"
            "  \"selectedServer\": \"main\",\n"
            "  \"minimizeOnLaunch\": true,\n"
            "  \"useProxy\": false,\n"
            "  \"launchArgs\": \"--тест \\\"x\\\"\",\n"
            "  \"embers\": true,\n"
            "  \"serverPasswords\": {\n"
            "    \"main\": \"a\",\n"
            "    \"test\": \"секрет\"\n"
            "  },\n"
            "  \"serverAddresses\": {},\n"
            "  \"serverAccess\": {}\n"
            "}");
}

TEST(SettingsSave, OwnerOnlyFileAndRoundTrip) {
  test::TempFolder folder;
  const auto file = folder.path() / "deep" / "settings.json";
  ASSERT_TRUE(save_settings(file, full()).ok());
  EXPECT_EQ(load_settings(file), full());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "deep" / "settings.tmp"));
#ifndef _WIN32  // POSIX modes; on Windows the access list of the user's profile keeps the file private
  auto permissions = std::filesystem::status(file).permissions();
  EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write);
#endif
}

TEST(SettingsLoad, MissingAndUnreadableFilesGiveDefaults) {
  test::TempFolder folder;
  EXPECT_EQ(load_settings(folder.path() / "none.json"), Settings{});
  EXPECT_EQ(load_settings(folder.path()), Settings{});  // a folder cannot be read as a file
}

}  // namespace
}  // namespace velmora
