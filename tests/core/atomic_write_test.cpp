#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/file_bytes.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

// Writers of different lengths over one file while readers watch it: every read sees one writer's whole bytes,
// no write fails, and no temporary file is left behind.
TEST(AtomicWrite, ManyWritersOneFileEveryReadSeesAWholeFile) {
  test::TempFolder folder;
  const auto target = folder.path() / "settings.json";
  std::vector<std::string> contents;
  for (int writer = 0; writer < 8; ++writer) contents.push_back(std::string(100 + writer * 3000, 'a' + writer));
  const std::set<std::string> whole(contents.begin(), contents.end());
  std::atomic<bool> writing{true};
  std::atomic<int> failedWrites{0}, tornReads{0}, reads{0};

  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      while (writing) {
        auto bytes = read_file_bytes(target);
        if (!bytes) continue;  // before the first write
        ++reads;
        if (!whole.contains(*bytes)) ++tornReads;
      }
    });
  }
  std::vector<std::thread> writers;
  for (const std::string& content : contents) {
    writers.emplace_back([&] {
      for (int round = 0; round < 40; ++round) {
        if (!write_file_atomically(target, content, platform::FileKind::privateFile)) ++failedWrites;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  writing = false;
  for (auto& reader : readers) reader.join();

  EXPECT_EQ(failedWrites, 0);
  EXPECT_EQ(tornReads, 0) << "of " << reads << " reads";
  EXPECT_TRUE(whole.contains(test::read_text(target)));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 1u);
#ifndef _WIN32  // POSIX modes; on Windows the access list of the user's profile keeps the file private
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
}

// A link at the target, or an old fixed-name temporary linked elsewhere, never carries the write to another file.
TEST(AtomicWrite, LinksAreReplacedNeverWrittenThrough) {
  test::TempFolder folder;
  const auto elsewhere = folder.path() / "elsewhere.txt";
  test::write_text(elsewhere, "untouched");
  const auto target = folder.path() / "settings.json";
  // mingw's standard library makes no links on Windows; Wine answers success to the system's call and makes none.
  std::error_code linkError;
  std::filesystem::create_symlink(elsewhere, target, linkError);
  if (linkError || !std::filesystem::exists(target)) {
    GTEST_SKIP() << "the system made no link here: " << linkError.message();
  }
  std::filesystem::create_symlink(elsewhere, folder.path() / "settings.tmp");

  ASSERT_TRUE(write_file_atomically(target, "new", platform::FileKind::sharedFile).ok());
  EXPECT_FALSE(std::filesystem::is_symlink(target));
  EXPECT_EQ(test::read_text(target), "new");
  EXPECT_EQ(test::read_text(elsewhere), "untouched");
}

}  // namespace
}  // namespace velmora
