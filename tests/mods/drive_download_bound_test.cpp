#include <gtest/gtest.h>

#include "mods/sync_fixture.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

using DriveDownloadBound = SyncTest;

// A download that keeps sending past the probed size is stopped there: the read time limit never fires while bytes
// arrive, so without that bound it would fill the disk.
TEST_F(DriveDownloadBound, ABodyLongerThanTheProbedSizeIsCutOffAtThatSize) {
  site().add_fault({{"path", "/mods/download/"}, {"status", 503}, {"times", 1}});
  site().add_fault({{"path", "/download"}, {"times", 6}});  // every probe answers whole
  site().add_fault({{"path", "/download"}, {"times", 2}, {"endless", true}, {"chunkBytes", 65536}, {"chunkDelayMs", 1}});

  const auto start = std::chrono::steady_clock::now();
  auto result = sync();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Сайт: Сервер ответил ошибкой 503. Google Диск: Загрузка оборвалась");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

  std::map<std::string, std::uintmax_t> staged;
  for (const auto& item : fs::directory_iterator(profile() / ".mods-download")) {
    staged[item.path().filename().string()] = fs::file_size(item.path());
  }
  ASSERT_EQ(staged.size(), 1u);

  // The same file downloaded whole is the probed size; the cut-off copy never held more.
  EXPECT_EQ(sync_ok()["updated"], 6);
  const auto whole = installed();
  ASSERT_TRUE(whole.contains(staged.begin()->first));
  EXPECT_LE(staged.begin()->second, whole.at(staged.begin()->first).size());
}

}  // namespace
}  // namespace velmora::test
