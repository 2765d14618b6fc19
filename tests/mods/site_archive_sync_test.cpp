#include <gtest/gtest.h>

#include "mods/archive_source.h"
#include "mods/managed_set.h"
#include "mods/sync_fixture.h"

namespace velmora::test {
namespace {

using namespace std::string_literals;

using Entries = std::vector<TestEntry>;

Entries three_mods() {
  return {{"a.zip", filler_bytes(70'000, 1)}, {"b.zip", filler_bytes(5'000, 2)}, {"Боссы c.zip", filler_bytes(300, 3)}};
}

std::map<std::string, std::string> contents(const Entries& entries) {
  std::map<std::string, std::string> files;
  for (const TestEntry& entry : entries) files[entry.name] = entry.data;
  return files;
}

using SiteArchiveSync = SyncTest;

// The test server has no Drive folder, so the site attempt's own text is the outcome.
constexpr const char* kNoDrive = "test";
constexpr const char* kNoDrivePath = "/api/v1/servers/demo-local/client-mods/archive";

TEST_F(SiteArchiveSync, InstallsEverythingThenCostsOneTailRequestWhenNothingChanged) {
  const Entries entries = three_mods();
  serve_archive(build_test_archive(entries));

  EXPECT_EQ(sync_ok(), Json::parse(R"({"updated":3,"removed":0,"fallback":false,"bytes":75300})"));
  EXPECT_EQ(installed(), contents(entries));
  EXPECT_EQ(read_text(state_file()), "{\n  \"managed\": [\n    \"a.zip\",\n    \"b.zip\",\n    \"Боссы c.zip\"\n  ]\n}");
  EXPECT_FALSE(std::filesystem::exists(profile() / ".mods-download"));
  // One tail request, then one request for all three neighbours; no launcher User-Agent.
  const auto first = archive_requests();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0]["range"], "bytes=-65557");
  EXPECT_EQ(first[1]["range"], "bytes=0-" + std::to_string(build_test_archive(entries).find("PK\x01\x02") - 1));
  for (const Json& request : site().requests()) EXPECT_FALSE(request["headers"].contains("User-Agent"));

  const auto events_after_first = events();
  ASSERT_FALSE(events_after_first.empty());
  EXPECT_EQ(events_after_first.front()["payload"], Json::parse(R"({"phase":"check","file":"","done":0,"total":0,"index":0,"count":0})"));
  EXPECT_EQ(events_after_first.back()["payload"]["done"], 75'300);
  EXPECT_EQ(events_after_first.back()["payload"]["total"], 75'300);
  // The last file's place in the set: the third of three.
  EXPECT_EQ(events_after_first.back()["payload"]["index"], 3);
  EXPECT_EQ(events_after_first.back()["payload"]["count"], 3);

  site().reset();
  serve_archive(build_test_archive(entries));
  EXPECT_EQ(sync_ok(), Json::parse(R"({"updated":0,"removed":0,"fallback":false,"bytes":0})"));
  const auto second = archive_requests();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["range"], "bytes=-65557");
}

TEST_F(SiteArchiveSync, ADirectoryOutsideTheTailCostsASecondRequest) {
  const Entries entries = three_mods();
  // A long comment after the directory pushes the directory's start out of the last 65557 bytes.
  serve_archive(build_test_archive(entries, {.comment = std::string(65'400, 'c')}));
  EXPECT_EQ(sync_ok()["updated"], 3);
  EXPECT_EQ(installed(), contents(entries));
  site().reset();
  serve_archive(build_test_archive(entries, {.comment = std::string(65'400, 'c')}));
  EXPECT_EQ(sync_ok()["updated"], 0);
  EXPECT_EQ(archive_requests().size(), 2u);
}

TEST_F(SiteArchiveSync, FetchesOnlyFilesOfAnotherSizeOrContent) {
  const Entries entries = three_mods();
  serve_archive(build_test_archive(entries));
  std::filesystem::create_directories(mods());
  write_text(mods() / "a.zip", entries[0].data);                       // equal: kept
  std::string sameSize = entries[1].data;
  sameSize[2500] ^= 1;
  write_text(mods() / "b.zip", sameSize);                              // same size, other content
  write_text(mods() / "Боссы c.zip", entries[2].data + "x");            // other size
  EXPECT_EQ(sync_ok()["updated"], 2);
  EXPECT_EQ(installed(), contents(entries));
}

TEST_F(SiteArchiveSync, EntriesWithExtraFieldsAndDataDescriptorsInstallExactly) {
  const Entries entries = {{"x.zip", filler_bytes(9'000, 7), std::string(40, 'e'), 0, true},
                           {"y.zip", filler_bytes(100, 8), std::string(3, 'f')},
                           {"z.zip", "", "", 0, true}};
  serve_archive(build_test_archive(entries));
  EXPECT_EQ(sync_ok()["updated"], 3);
  EXPECT_EQ(installed(), contents(entries));
}

TEST_F(SiteArchiveSync, HolesUpToOneMebibyteShareARequest) {
  for (const std::uint64_t hole : {std::uint64_t{1'048'576}, std::uint64_t{1'048'577}}) {
    SCOPED_TRACE(hole);
    site().reset();
    std::filesystem::remove_all(profile());
    // The unchanged middle entry's whole local record is the hole between the two changed ones.
    const std::string middleName = "middle.zip";
    const Entries entries = {{"first.zip", filler_bytes(1000, 1)},
                             {middleName, filler_bytes(hole - 30 - middleName.size(), 2)},
                             {"last.zip", filler_bytes(1000, 3)}};
    serve_archive(build_test_archive(entries));
    std::filesystem::create_directories(mods());
    write_text(mods() / middleName, entries[1].data);
    EXPECT_EQ(sync_ok()["updated"], 2);
    EXPECT_EQ(installed(), contents(entries));
    EXPECT_EQ(archive_requests().size(), hole == 1'048'576 ? 2u : 3u);
  }
}

TEST_F(SiteArchiveSync, MalformedArchivesFailWithTheirTextAndInstallNothing) {
  select(kNoDrive);
  store_password(kNoDrive, "ключ от ворот");
  const std::string data = filler_bytes(500, 4);
  const std::string ok = build_test_archive({{"ok.zip", data}});
  const std::uint32_t okDirectory = static_cast<std::uint32_t>(ok.find("PK\x01\x02"));
  struct Case {
    const char* what;
    std::string archive;
    std::string text;
  };
  const Case cases[] = {
      {"slash", build_test_archive({{"ok.zip", data}, {"sub/a.zip", data}}),
       "В архиве модов недопустимое имя файла: sub/a.zip"},
      {"dot", build_test_archive({{".a.zip", data}}), "В архиве модов недопустимое имя файла: .a.zip"},
      {"not zip", build_test_archive({{"readme.txt", data}}), "В архиве модов недопустимое имя файла: readme.txt"},
      {"deflated", build_test_archive({{"d.zip", data, "", 8}}), "Мод d.zip в архиве сжат, скачать его отдельно нельзя"},
      {"sizes differ", build_test_archive({{"s.zip", data, "", 0, false, 10}}),
       "Мод s.zip в архиве сжат, скачать его отдельно нельзя"},
      {"count mismatch", build_test_archive({{"ok.zip", data}}, {.countDelta = 1}), "Архив модов повреждён"},
      {"invalid utf-8 name", build_test_archive({{"\xff\xfe.zip", data}}), "Архив модов повреждён"},
      {"zip64", build_test_archive({{"ok.zip", data}}, {.zip64Markers = true}),
       "Архив модов слишком большой для этой версии лаунчера"},
      {"no end record", std::string(100, 'x'), "Архив модов повреждён"},
      {"empty file", std::string(), "Сервер ответил ошибкой 416"},
      // A signature in the comment nearer the end than the real record is the one taken.
      {"fake record in a long comment",
       build_test_archive({{"ok.zip", data}},
                          {.comment = std::string(65'000, ' ') + end_record(0xFFFF, 46 + 6, okDirectory) + "   "}),
       "Архив модов слишком большой для этой версии лаунчера"},
      {"directory past the tail", ok.substr(0, okDirectory) + end_record(1, 52, okDirectory + 1000) + "\0\0"s,
       "Архив модов повреждён"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    site().reset();
    serve_archive(c.archive, kNoDrive);
    auto result = sync();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (CommandError{"mods_sync", c.text}));
    EXPECT_TRUE(installed(kNoDrive).empty());
  }
}

TEST_F(SiteArchiveSync, AnArchiveReplacedAfterItsDirectoryWasReadIsNoticed) {
  select(kNoDrive);
  store_password(kNoDrive, "ключ от ворот");
  // The built-in archive: the fault swaps it for a re-upload right after the tail was answered.
  site().add_fault({{"path", kNoDrivePath}, {"times", 1}, {"replaceArchive", true}});
  auto result = sync();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "mods_sync");
  EXPECT_EQ(result.error().message, "Архив изменился во время загрузки: velmoracore_1.4.2.zip");
  EXPECT_TRUE(installed(kNoDrive).empty());
}

// Every fault ends the attempt with its text, in time, and leaves no unverified file in Mods.
TEST_F(SiteArchiveSync, SiteFaultsEndTheAttemptWithTheirText) {
  select(kNoDrive);
  store_password(kNoDrive, "ключ от ворот");
  const Entries entries = three_mods();
  const std::string archive = build_test_archive(entries);
  struct Case {
    Json fault;
    std::string text;  // a prefix of the message
  };
  const Case cases[] = {
      {{{"ignoreRange", true}}, "Сайт не поддержал частичную загрузку"},
      {{{"html", true}}, "Сайт не поддержал частичную загрузку"},
      {{{"noContentRange", true}}, "Сайт не сообщил размер архива"},
      {{{"status", 429}}, "Слишком много неверных паролей. Подождите 10 минут"},
      {{{"status", 503}}, "Сервер ответил ошибкой 503"},
      {{{"redirectLoop", true}}, "Слишком много перенаправлений"},
      {{{"headers", {{"Content-Range", "bytes 0-9/*"}}}}, "Сайт не сообщил размер архива"},
      {{{"headers", {{"Content-Range", "bytes 0-9"}}}}, "Сайт не сообщил размер архива"},
      // The second request carries the data: cut, stalled past the read limit. A broken download is continued
      // only for an archive whose version the site names (the resuming tests cover that); without an ETag it
      // cannot be, and the break ends the attempt.
      {Json::array({{{"times", 1}, {"headers", {{"ETag", nullptr}}}},
                    {{"cutAfterBytes", 40'000}, {"headers", {{"ETag", nullptr}}}}}),
       "Загрузка оборвалась"},
      {Json::array({{{"times", 1}, {"headers", {{"ETag", nullptr}}}},
                    {{"stallAfterBytes", 40'000}, {"stallMs", 4000}, {"headers", {{"ETag", nullptr}}}}}),
       "Сервер не передавал данные дольше"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.dump());
    site().reset();
    serve_archive(archive, kNoDrive);
    for (Json fault : c.fault.is_array() ? c.fault : Json::array({c.fault})) {
      fault["path"] = kNoDrivePath;
      site().add_fault(fault);
    }
    auto result = sync();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "mods_sync");
    EXPECT_EQ(result.error().message.rfind(c.text, 0), 0u) << result.error().message;
    for (const auto& [name, content] : installed(kNoDrive)) EXPECT_EQ(content, contents(entries).at(name)) << name;
  }
}

TEST_F(SiteArchiveSync, ManagedFilesTheServerDroppedAreRemovedAndNothingElse) {
  serve_archive(build_test_archive({{"kept.zip", "k"}}));
  std::filesystem::create_directories(mods());
  write_text(mods() / "dropped.zip", "old");
  write_text(mods() / "players-own.zip", "mine");
  write_text(mods() / "sub", "");
  write_managed_set(state_file(), {"dropped.zip", "already-gone.zip", "../escape.zip", "sub/x.zip", "kept.zip"}).ok();
  write_text(profile() / "escape.zip", "outside Mods");

  EXPECT_EQ(sync_ok(), Json::parse(R"({"updated":1,"removed":1,"fallback":false,"bytes":1})"));
  EXPECT_EQ(installed(), (std::map<std::string, std::string>{{"kept.zip", "k"}, {"players-own.zip", "mine"}, {"sub", ""}}));
  EXPECT_EQ(read_managed_set(state_file()), ManagedSet{"kept.zip"});
  EXPECT_TRUE(std::filesystem::exists(profile() / "escape.zip"));

  // An empty archive removes every managed file.
  serve_archive(build_test_archive({}));
  EXPECT_EQ(sync_ok(), Json::parse(R"({"updated":0,"removed":1,"fallback":false,"bytes":0})"));
  EXPECT_EQ(installed(), (std::map<std::string, std::string>{{"players-own.zip", "mine"}, {"sub", ""}}));
  EXPECT_EQ(read_text(state_file()), "{\n  \"managed\": []\n}");
}

TEST_F(SiteArchiveSync, PasswordIsSentEncodedAndARefusalAsksForIt) {
  select("test");
  store_password("test", "ключ от ворот");
  EXPECT_EQ(sync_ok()["updated"], 4);
  const auto requests = archive_requests("test");
  ASSERT_FALSE(requests.empty());
  // The site's HTTP library undoes the escapes before the log sees them; the encoder is checked on its own below.
  EXPECT_EQ(requests[0]["password"], "ключ от ворот");

  std::filesystem::remove_all(profile("test"));
  store_password("test", "не тот");
  auto refused = sync();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (CommandError{"mods_password", "Сервер не принял пароль"}));
}

TEST(PasswordHeader, EveryByteButUnreservedOnesIsEscaped) {
  EXPECT_EQ(percent_encode_password("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(percent_encode_password("a b"), "a%20b");
  EXPECT_EQ(percent_encode_password("ключ"), "%D0%BA%D0%BB%D1%8E%D1%87");
  EXPECT_EQ(percent_encode_password("%+/?&="), "%25%2B%2F%3F%26%3D");
  EXPECT_EQ(percent_encode_password(""), "");
}

}  // namespace
}  // namespace velmora::test
