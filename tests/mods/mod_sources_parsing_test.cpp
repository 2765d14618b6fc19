#include <gtest/gtest.h>

#include "mods/drive_listing.h"
#include "mods/drive_source.h"
#include "mods/http_date.h"
#include "mods/zip_directory.h"

namespace velmora {
namespace {

TEST(ContentRange, TheTotalIsTheNumberAfterTheLastSlash) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"bytes 0-9/100", 100},      {"bytes 0-9/+100", 100},   {"bytes */5", 5},
      {"bytes 0-9/*", std::nullopt}, {"bytes 0-9", std::nullopt}, {"bytes 0-9/", std::nullopt},
      {"bytes 0-9/1 0", std::nullopt}, {"bytes 0-9/-1", std::nullopt}, {"bytes 0-9/++1", std::nullopt},
      {"a/b/18446744073709551615", 18446744073709551615ull}, {"x/18446744073709551616", std::nullopt},
  };
  for (const auto& [text, total] : cases) EXPECT_EQ(archive_size_from_content_range(text), total) << text;
}

TEST(EndRecord, TooShortOrMissingOrCutIsBroken) {
  const std::string record = "PK\x05\x06" + std::string(18, '\0');
  EXPECT_TRUE(find_end_record(record));
  EXPECT_EQ(find_end_record("PK\x05").error(), kArchiveBrokenText);
  EXPECT_EQ(find_end_record(std::string(300, 'x')).error(), kArchiveBrokenText);
  // The signature is there, but its count, size and offset are not all inside the tail.
  EXPECT_EQ(find_end_record(record.substr(0, 19)).error(), kArchiveBrokenText);
  EXPECT_TRUE(find_end_record(record.substr(0, 20)));
}

TEST(CentralDirectory, AHeaderCutShortEndsTheWalkAndTheCountDecides) {
  EXPECT_EQ(read_central_directory("PK\x01\x02" + std::string(30, '\0'), {1, 34, 0}).error(), kArchiveBrokenText);
  auto empty = read_central_directory("", {0, 0, 0});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(HttpDate, TheThreeFormsAndTheirLimits) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
      {"Thursday, 01-Jan-70 00:00:00 GMT", 0},  // 2070 is within 50 years of 2026, so 2070
      {"Wed, 31 Dec 1969 23:59:59 GMT", std::nullopt},
      {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400},
      {"Tue, 29 Feb 2100 00:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, seconds] : cases) {
    if (std::string_view(text).starts_with("Thursday, 01-Jan-70")) {
      EXPECT_EQ(parse_http_date(text, 2026), std::optional<std::int64_t>(3155760000)) << text;
      EXPECT_EQ(parse_http_date(text, 2019), std::optional<std::int64_t>(0)) << text;
      continue;
    }
    EXPECT_EQ(parse_http_date(text, 2026), seconds) << text;
  }
}

TEST(DriveListing, KeepsModFilesWithDecodedTitlesInPageOrder) {
  auto entry = [](const std::string& id, const std::string& title) {
    return "<div class=\"flip-entry\" id=\"entry-" + id + "\"><div class=\"flip-entry-title\">" + title + "</div></div>";
  };
  const std::string page = "<html>" + entry("folder1", "Старые версии") + entry("txt_1", "readme.txt") +
                           entry("a-1", "Tom&#39;s &amp; &quot;Co&quot;.zip") + entry("b_2", "&amp;lt;x&amp;gt;.zip") +
                           entry("bad id", "ok.zip") + entry("", "empty.zip") + entry("c3", "../up.zip") +
                           "<div id=\"entry-notitle\">no title</div>" +
                           // Titles that are not UTF-8 (Latin-1, a cut sequence, an overlong slash) are no names.
                           entry("e5", "caf\xE9.zip") + entry("f6", "\xD0.zip") + entry("g7", "\xC0\xAF.zip") +
                           entry("d4", "last.zip");
  EXPECT_EQ(parse_drive_listing(page), (std::vector<DriveEntry>{{"a-1", "Tom's & \"Co\".zip"},
                                                                {"b_2", "&lt;x&gt;.zip"},
                                                                {"d4", "last.zip"}}));
  EXPECT_TRUE(parse_drive_listing("no entries at all").empty());
}

TEST(DriveProbes, ChunksOfCeilNOverEight) {
  using Chunks = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(probe_chunks(20), (Chunks{{0, 3}, {3, 6}, {6, 9}, {9, 12}, {12, 15}, {15, 18}, {18, 20}}));
  EXPECT_EQ(probe_chunks(3), (Chunks{{0, 1}, {1, 2}, {2, 3}}));
  EXPECT_EQ(probe_chunks(16).size(), 8u);
  EXPECT_TRUE(probe_chunks(0).empty());
}

}  // namespace
}  // namespace velmora
