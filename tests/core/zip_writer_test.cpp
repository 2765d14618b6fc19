#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "core/zip_writer.h"
#include "support/zip_entries.h"

namespace velmora {
namespace {

std::string random_bytes(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(ZipWriter, EntriesWrittenPieceByPieceReadBackWhole) {
  std::string archive;
  ZipWriter zip([&](std::string_view bytes) -> Result<void, std::error_code> {
    archive.append(bytes);
    return {};
  }, 1 << 24, 1'765'700'000);
  const std::string noise = random_bytes(300'000);
  const std::string text(1'000'000, 'a');
  ASSERT_TRUE(zip.begin_entry("game/client-main.log"));
  for (size_t at = 0; at < noise.size(); at += 7000) ASSERT_TRUE(zip.write(std::string_view(noise).substr(at, 7000)));
  ASSERT_TRUE(zip.end_entry());
  ASSERT_TRUE(zip.add("журнал.txt", text));
  ASSERT_TRUE(zip.add("empty", ""));
  ASSERT_TRUE(zip.finish());
  EXPECT_LT(archive.size(), noise.size() + 20'000);  // the repeated text shrinks to almost nothing
  const std::map<std::string, std::string> expected = {
      {"game/client-main.log", noise}, {"журнал.txt", text}, {"empty", ""}};
  EXPECT_EQ(test::zip_entries(archive), expected);
}

TEST(ZipWriter, StopsBeforeTheLimitAndPassesOnTheSinksError) {
  std::string archive;
  ZipWriter bounded([&](std::string_view bytes) -> Result<void, std::error_code> {
    archive.append(bytes);
    return {};
  }, 100'000, 0);
  auto added = bounded.add("noise", random_bytes(200'000));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), std::errc::file_too_large);
  EXPECT_LE(archive.size(), 100'000u);

  ZipWriter failing([](std::string_view) -> Result<void, std::error_code> {
    return std::make_error_code(std::errc::no_space_on_device);
  }, 100'000, 0);
  auto refused = failing.add("a", "b");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::no_space_on_device);
}

}  // namespace
}  // namespace velmora
