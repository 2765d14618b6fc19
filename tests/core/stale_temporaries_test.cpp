#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/atomic_write.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// The next write into a folder removes the temporaries that killed writers left there a while ago, and nothing
// else: not a writer's fresh one, not a file or a link that merely looks alike.
TEST(StaleTemporaries, TheNextWriteSweepsOnlyTheLaunchersOwnOldOnes) {
  test::TempFolder folder;
  const auto old = fs::file_time_type::clock::now() - 2min;
  const auto plant = [&](const std::string& name, bool stale) {
    test::write_text(folder.path() / name, "left behind");
    if (stale) fs::last_write_time(folder.path() / name, old);
  };
  plant(".settings.json.0123456789abcdef.tmp", true);
  plant(".clientsettings.json.fedcba9876543210.tmp", true);
  plant(".settings.json.00112233445566ff.tmp", false);  // a live writer's
  const std::set<std::string> foreign = {
      ".settings.json.0123456789ABCDEF.tmp", "settings.json.0123456789abcdef.tmp", "..0123456789abcdef.tmp",
      ".settings.json.0123456789abcde.tmp",  ".settings.json.0123456789abcdef.tmp.bak", ".settings.json.tmp",
      "settings.tmp"};
  for (const std::string& name : foreign) plant(name, true);
  fs::create_directory(folder.path() / ".Mods.0123456789abcdef.tmp");
  fs::create_symlink("elsewhere", folder.path() / ".link.0123456789abcdef.tmp");

  ASSERT_TRUE(write_file_atomically(folder.path() / "settings.json", "{}", platform::FileKind::privateFile).ok());

  std::set<std::string> expected = foreign;
  expected.insert({"settings.json", ".settings.json.00112233445566ff.tmp", ".Mods.0123456789abcdef.tmp",
                   ".link.0123456789abcdef.tmp"});
  EXPECT_EQ(names_in(folder.path()), expected);
}

// A writer killed in the middle of its write leaves no temporary behind where the file system can hold an
// unnamed file, as the system's temporary folder here does.
TEST(StaleTemporaries, AWriterKilledMidWriteLeavesNothingVisible) {
  test::TempFolder folder;
  const fs::path target = folder.path() / "big.bin";
  const std::string bytes(size_t{32} << 20, 'x');
  int killedMidWrite = 0;
  for (int round = 0; round < 10 && killedMidWrite < 3; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)write_file_atomically(target, bytes, platform::FileKind::sharedFile);
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + round * 3));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!fs::exists(target)) {
      ++killedMidWrite;
      EXPECT_TRUE(names_in(folder.path()).empty()) << "round " << round;
    }
    fs::remove(target);
  }
  EXPECT_GT(killedMidWrite, 0);
}

}  // namespace
}  // namespace velmora
