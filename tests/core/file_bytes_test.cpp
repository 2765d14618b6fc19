#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <future>
#include <vector>

#include "core/settings.h"
#include "platform/file_bytes.h"
#include "platform/file_roots.h"
#include "platform/file_system.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Runs `read` on its own thread and fails the test instead of hanging when it blocks.
template <class F>
auto within_seconds(F read) {
  auto answer = std::async(std::launch::async, read);
  if (answer.wait_for(5s) != std::future_status::ready) {
    ADD_FAILURE() << "the read blocked";
    std::abort();  // the blocked thread cannot be joined
  }
  return answer.get();
}

TEST(FileBytes, SpecialFilesAreRefusedAtOnceAndSizesAreCapped) {
  test::TempFolder folder;
  const auto large = folder.path() / "large";
  test::write_text(large, std::string(5000, 'x'));

  struct Case {
    std::filesystem::path file;
    std::error_code expected;
  };
  std::vector<Case> cases = {
      {folder.path(), platform::FileReadError::notRegularFile},
      {large, platform::FileReadError::tooLarge},
  };
#ifndef _WIN32  // FIFOs and /dev/zero are POSIX files
  const auto fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto zero = folder.path() / "zero";
  std::filesystem::create_symlink("/dev/zero", zero);
  cases.push_back({fifo, platform::FileReadError::notRegularFile});
  cases.push_back({zero, platform::FileAccessError::link});
#endif
  for (const Case& c : cases) {
    auto bytes = within_seconds([&] { return read_file_bytes(c.file, 4096); });
    ASSERT_FALSE(bytes.ok()) << c.file;
    EXPECT_EQ(bytes.error(), c.expected) << c.file;
  }
  EXPECT_EQ(read_file_bytes(large, 5000).value(), std::string(5000, 'x'));

#ifndef _WIN32
  // The launcher's settings file of any of these kinds: the defaults, at once.
  const auto settingsFile = folder.path() / "settings.json";
  for (const std::filesystem::path& special : {fifo, zero}) {
    std::filesystem::remove(settingsFile);
    std::filesystem::create_symlink(special, settingsFile);
    EXPECT_EQ(within_seconds([&] { return load_settings(settingsFile); }), Settings{}) << special;
  }
#endif
}

TEST(FileBytes, PiecesCoverTheFileOnceAndAnEarlyStopEndsTheRead) {
  test::TempFolder folder;
  const auto file = folder.path() / "library";
  std::string content;
  for (int i = 0; i < 10000; ++i) content += static_cast<char>('a' + i % 26);
  test::write_text(file, content);

  std::string joined;
  size_t pieces = 0;
  ASSERT_TRUE(read_file_in_pieces(file, 4096, [&](std::string_view piece) {
                joined.append(piece);
                ++pieces;
                return true;
              }).ok());
  EXPECT_EQ(joined, content);
  EXPECT_EQ(pieces, 3u);

  pieces = 0;
  ASSERT_TRUE(read_file_in_pieces(file, 4096, [&](std::string_view) { return ++pieces < 2; }).ok());
  EXPECT_EQ(pieces, 2u);

#ifndef _WIN32
  std::filesystem::create_symlink("/dev/zero", folder.path() / "zero");
  EXPECT_FALSE(read_file_in_pieces(folder.path() / "zero", 4096, [](std::string_view) { return true; }).ok());
#endif
}

}  // namespace
}  // namespace velmora
