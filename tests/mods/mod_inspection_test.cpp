#include "mods/mod_inspection.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "mods/mod_archive_support.h"
#include "mods/player_only_rule.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using test::ArchiveEntry;

TEST(ModInspection, FindsTheRootModInfoAndAppliesTheFieldRules) {
  const std::string bom = "\xEF\xBB\xBF\xEF\xBB\xBF";
  const struct {
    std::string file;
    std::vector<ArchiveEntry> entries;
    ModInfo expected;
  } cases[] = {
      {"A.zip",
       {{"assets/x.png", "png"}, {"ModInfo.JSON", "{modid: 'a', name: 'A', version: '1.0', side: 'Client'}"}},
       {"a", "A", "1.0", "client", true}},
      {"B.zip",
       {{"modinfo.json", bom + "{\n // comment\n 'ModID': 'Bee', \"Side\": \"CLIENT\", requiredOnServer: false,\n}",
         true}},
       {"Bee", "B", "", "client", false}},
      {"CoolMod-1.2.zip", {{"modinfo.json", "{\"type\": \"code\"}"}}, {"coolmod-1.2", "CoolMod-1.2", "", "universal", true}},
      {"Мод.Кузнеца.zip", {{"modinfo.json", "{name: 7, version: null, side: ['client']}"}},
       {"мод.кузнеца", "Мод.Кузнеца", "", "universal", true}},
      {"quoted.zip", {{"modinfo.json", "{modid: 'q', requiredOnServer: 'false'}"}}, {"q", "quoted", "", "universal", true}},
      {"later.zip", {{"modinfo.json", "{modid: 'first', MODID: 'second', side: 'server', Side: 'Universal'}"}},
       {"second", "later", "", "universal", true}},
      {"first.zip", {{"modinfo.json", "{modid: 'one'}"}, {"MODINFO.json", "{modid: 'two'}"}},
       {"one", "first", "", "universal", true}},
  };
  test::TempFolder folder;
  for (const auto& c : cases) {
    test::write_zip(folder.path() / path_from_text(c.file), c.entries);
    auto info = inspect_mod(folder.path() / path_from_text(c.file));
    ASSERT_TRUE(info) << c.file << ": " << info.error();
    EXPECT_EQ(*info, c.expected) << c.file;
  }
}

TEST(ModInspection, RefusesWhatIsNotAReadableMod) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const struct {
    std::string name;
    std::vector<ArchiveEntry> entries;  // empty: the file is written as plain text instead
    std::string expected;
  } cases[] = {
      {"text.zip", {}, std::string(kNotAModArchive)},
      {"nested.zip", {{"mod/modinfo.json", "{}"}}, std::string(kNoModInfo)},
      {"near.zip", {{"modinfo.json.bak", "{}"}, {"xmodinfo.json", "{}"}}, std::string(kNoModInfo)},
      {"array.zip", {{"modinfo.json", "[{\"modid\": \"a\"}]"}}, std::string(kUnreadableModInfo)},
      {"latin1.zip", {{"modinfo.json", "{name: 'Caf\xE9'}"}}, std::string(kUnreadableModInfo)},
      {"broken.zip", {{"modinfo.json", "{modid: 'a',,}"}}, std::string(kUnreadableModInfo)},
      {"deep.zip", {{"modinfo.json", deep, true}}, std::string(kUnreadableModInfo)},
      {"big.zip", {{"modinfo.json", "{a: '" + std::string(2 << 20, 'x') + "'}", true}}, std::string(kUnreadableModInfo)},
      {"locked.zip", {{"modinfo.json", "{modid: 'a'}", false, true}}, "No password provided"},
  };
  test::TempFolder folder;
  for (const auto& c : cases) {
    if (c.entries.empty()) {
      test::write_text(folder.path() / c.name, "not an archive");
    } else {
      test::write_zip(folder.path() / c.name, c.entries);
    }
    auto info = inspect_mod(folder.path() / c.name);
    ASSERT_FALSE(info) << c.name;
    EXPECT_EQ(info.error(), c.expected) << c.name;
  }
  EXPECT_EQ(inspect_mod(folder.path() / "missing.zip").error(), "No such file or directory");
}

// A modinfo.json that expands to 64 MiB of padding is read only up to the cap, and what the cap keeps is used.
TEST(ModInspection, ReadsAtMostTheCapOfAHugeEntry) {
  test::TempFolder folder;
  const std::string padded = "{modid: 'padded', side: 'client'}" + std::string(64 << 20, ' ');
  test::write_zip(folder.path() / "padded.zip", {{"modinfo.json", padded, true}});
  auto info = inspect_mod(folder.path() / "padded.zip");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->modId, "padded");
}

// An entry stored with a compression method the reader does not know fails with the reader's own text.
TEST(ModInspection, UnsupportedCompressionGivesTheReadersText) {
  test::TempFolder folder;
  const auto file = folder.path() / "odd.zip";
  test::write_zip(file, {{"modinfo.json", "{modid: 'odd'}"}});
  std::string bytes = test::read_text(file);
  const std::string signatures[] = {std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4)};
  for (const std::string& signature : signatures) {
    const std::size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    bytes[at + (signature[2] == '\x03' ? 8 : 10)] = 97;  // method 97 (WavPack)
  }
  test::write_text(file, bytes);
  auto info = inspect_mod(file);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "Compression method not supported");
}

TEST(PlayerOnlyRule, RefusesServerModsAndUniversalModsTheServerNeeds) {
  const struct {
    std::string side;
    bool requiredOnServer;
    std::string expected;  // empty: accepted
  } cases[] = {
      {"client", true, ""},
      {"universal", false, ""},
      {"something", true, ""},
      {"server", false, "Кузня работает только на сервере, у игрока он не нужен"},
      {"universal", true, "Кузня должен стоять и на сервере, отдельно у игрока он работать не будет"},
  };
  for (const auto& c : cases) {
    auto verdict = check_player_only({"forge", "Кузня", "", c.side, c.requiredOnServer});
    EXPECT_EQ(verdict ? std::string() : verdict.error(), c.expected) << c.side;
  }
}

TEST(ModInfo, FileNameWithoutExtension) {
  EXPECT_EQ(file_name_without_extension("CoolMod-1.2.zip"), "CoolMod-1.2");
  EXPECT_EQ(file_name_without_extension("dir/name.tar.zip"), "name.tar");
  EXPECT_EQ(file_name_without_extension(".zip"), ".zip");
  EXPECT_EQ(file_name_without_extension("plain"), "plain");
  EXPECT_EQ(mod_info_json({"a", "A", "1", "client", false}).dump(),
            R"({"modId":"a","name":"A","version":"1","side":"client","requiredOnServer":false})");
}

}  // namespace
}  // namespace velmora
