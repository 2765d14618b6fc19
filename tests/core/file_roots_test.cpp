#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>

#include "platform/file_roots.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using platform::Create;
using platform::EntryType;
using platform::FileKind;
using platform::Folder;
using namespace std::chrono_literals;

template <class F>
auto within_two_seconds(F work) {
  auto answer = std::async(std::launch::async, work);
  if (answer.wait_for(2s) != std::future_status::ready) {
    ADD_FAILURE() << "the access blocked";
    std::abort();  // the blocked thread cannot be joined
  }
  return answer.get();
}

#ifndef _WIN32
unsigned mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 0777;
}
#endif

// What can stand at a name instead of what the launcher put there.
enum class Plant { link, fifo, folder, device };

// Plants `plant` at `at`; false where the system refuses (a device node needs the right to make one) or has no
// such thing (Windows has no FIFOs or device nodes in a folder; Wine answers success to making a link and makes
// none).
bool plant(Plant plant, const fs::path& at, const fs::path& outside) {
  switch (plant) {
    case Plant::link:
#ifdef _WIN32
    {
      std::error_code error;
      if (fs::is_directory(outside)) {
        fs::create_directory_symlink(outside, at, error);
      } else {
        fs::create_symlink(outside, at, error);
      }
      return !error && fs::exists(at);
    }
#else
      fs::create_symlink(outside, at);
      return true;
#endif
    case Plant::fifo:
#ifdef _WIN32
      return false;
#else
      return ::mkfifo(at.c_str(), 0600) == 0;
#endif
    case Plant::folder:
      return fs::create_directory(at);
    case Plant::device:
#ifdef _WIN32
      return false;
#else
      return ::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0;  // as /dev/zero
#endif
  }
  return false;
}

const char* name_of(Plant plant) {
  switch (plant) {
    case Plant::link: return "link";
    case Plant::fifo: return "FIFO";
    case Plant::folder: return "folder";
    case Plant::device: return "device";
  }
  return "?";
}

// Every access through a root, at a name where something else was planted (at the file itself, or at a folder on
// the way to it): none hangs, none reaches outside, and a refusal names the file.
TEST(FileRoots, PlantedEntriesAreRefusedNamedAndNeverFollowedOrWaitedOn) {
  for (Plant planted : {Plant::link, Plant::fifo, Plant::folder, Plant::device}) {
    for (bool onTheWay : {false, true}) {
      SCOPED_TRACE(std::string(name_of(planted)) + (onTheWay ? " on the way" : " at the name"));
      test::TempFolder scratch;
      const fs::path outside = scratch.path() / "outside";
      fs::create_directories(outside / "Mods");
      test::write_text(outside / "Mods" / "victim.zip", "outside");
      test::write_text(outside / "victim.zip", "outside");
      const fs::path rootPath = scratch.path() / "root";
      fs::create_directories(rootPath / "Mods");
      if (onTheWay && planted == Plant::folder) continue;  // a folder on the way is the ordinary case
      const fs::path planted_at = onTheWay ? rootPath / "Mods" : rootPath / "Mods" / "victim.zip";
      if (onTheWay) fs::remove(planted_at);
      if (!plant(planted, planted_at, onTheWay ? outside / "Mods" : outside / "victim.zip")) {
        continue;  // not to be made here
      }
      auto root = Folder::open_root(rootPath);
      ASSERT_TRUE(root) << root.error().message();
      const fs::path name = fs::path("Mods") / "victim.zip";

      // Each refusal names the file it was about.
      auto named = [&](const platform::FileError& error) {
        EXPECT_NE(error.message().find((rootPath / "Mods").string()), std::string::npos) << error.message();
      };
      auto read = within_two_seconds([&] { return root->read(name, 1 << 20); });
      ASSERT_FALSE(read.ok());
      named(read.error());
      if (planted == Plant::link) {
        EXPECT_EQ(read.error().code, platform::FileAccessError::link);
      }

      auto written = within_two_seconds([&] { return root->write(name, "inside", FileKind::sharedFile); });
      // At the name a link, FIFO or device is replaced and a folder refused; on the way everything is refused.
      EXPECT_EQ(written.ok(), !onTheWay && planted != Plant::folder);
      if (!written) named(written.error());
      auto listed = within_two_seconds([&] { return root->list("Mods", platform::EntryDetails::sizeAndTime); });
      EXPECT_EQ(listed.ok(), !onTheWay);
      if (!listed) named(listed.error());
      auto removed = within_two_seconds([&] { return root->remove(name); });
      if (!removed) named(removed.error());
      auto tree = within_two_seconds([&] { return root->remove_tree("Mods"); });
      EXPECT_TRUE(tree.ok());  // a planted link or FIFO at Mods goes as a name
      EXPECT_EQ(test::read_text(outside / "victim.zip"), "outside");
      EXPECT_EQ(test::read_text(outside / "Mods" / "victim.zip"), "outside");
    }
  }
}

TEST(FileRoots, NamesThatLeaveTheFolderAreRefused) {
  test::TempFolder scratch;
  auto root = Folder::open_root(scratch.path());
  ASSERT_TRUE(root);
#ifdef _WIN32
  // A drive-relative name and a file's named stream leave the folder or the file on Windows.
  for (const char* name : {"../escape", "/etc/passwd", "a/../../escape", "", "C:escape", "settings.json:hidden"}) {
#else
  for (const char* name : {"../escape", "/etc/passwd", "a/../../escape", ""}) {
#endif
    auto written = root->write(name, "x", FileKind::sharedFile);
    ASSERT_FALSE(written) << name;
    EXPECT_EQ(written.error().code, platform::FileAccessError::outside) << name;
  }
  EXPECT_FALSE(fs::exists(scratch.path().parent_path() / "escape"));
}

// A root is taken as the player set it up: a Downloads that is a link to another disk is that folder.
TEST(FileRoots, ARootThatIsALinkIsFollowedOnce) {
  test::TempFolder scratch;
  fs::create_directories(scratch.path() / "other-disk" / "Downloads");
  // mingw's standard library makes no links on Windows; Wine answers success to the system's call and makes none.
  std::error_code linkError;
  fs::create_directory_symlink(scratch.path() / "other-disk" / "Downloads", scratch.path() / "Downloads", linkError);
  if (linkError || !fs::exists(scratch.path() / "Downloads")) {
    GTEST_SKIP() << "the system made no link here: " << linkError.message();
  }
  auto root = Folder::open_root(scratch.path() / "Downloads");
  ASSERT_TRUE(root) << root.error().message();
  ASSERT_TRUE(root->write("report.zip", "zip", FileKind::privateFile));
  EXPECT_EQ(test::read_text(scratch.path() / "other-disk" / "Downloads" / "report.zip"), "zip");
}

TEST(FileRoots, ModesFollowTheContentAndAStricterOldModeStays) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX modes: on Windows a file's access comes from the access list of the user's profile";
#else
  test::TempFolder scratch;
  ::umask(022);
  auto root = Folder::open_root(scratch.path() / "data", Create::yes, FileKind::privateFile);
  ASSERT_TRUE(root);
  ASSERT_TRUE(root->write("profiles/s1/clientsettings.json", "{}", FileKind::privateFile));
  ASSERT_TRUE(root->write("profiles/s1/Mods/a.zip", "zip", FileKind::sharedFile));
  EXPECT_EQ(mode_of(scratch.path() / "data"), 0700u);
  EXPECT_EQ(mode_of(scratch.path() / "data" / "profiles" / "s1"), 0700u);
  EXPECT_EQ(mode_of(scratch.path() / "data" / "profiles" / "s1" / "clientsettings.json"), 0600u);
  EXPECT_EQ(mode_of(scratch.path() / "data" / "profiles" / "s1" / "Mods"), 0755u);
  EXPECT_EQ(mode_of(scratch.path() / "data" / "profiles" / "s1" / "Mods" / "a.zip"), 0644u);

  // A file the player made stricter stays so; a private file rewritten from a lax one becomes private.
  fs::permissions(scratch.path() / "data" / "profiles" / "s1" / "Mods" / "a.zip", fs::perms(0600));
  ASSERT_TRUE(root->write("profiles/s1/Mods/a.zip", "zip2", FileKind::sharedFile));
  EXPECT_EQ(mode_of(scratch.path() / "data" / "profiles" / "s1" / "Mods" / "a.zip"), 0600u);
  test::write_text(scratch.path() / "data" / "settings.json", "{}");
  fs::permissions(scratch.path() / "data" / "settings.json", fs::perms(0644));
  ASSERT_TRUE(root->write("settings.json", "{}", FileKind::privateFile));
  EXPECT_EQ(mode_of(scratch.path() / "data" / "settings.json"), 0600u);
#endif
}

TEST(FileRoots, RemoveTreeRemovesALinkNeverWhatItNames) {
  test::TempFolder scratch;
  test::write_text(scratch.path() / "outside" / "keep.txt", "keep");
  fs::create_directories(scratch.path() / "root" / "cache" / "inner");
  test::write_text(scratch.path() / "root" / "cache" / "inner" / "a", "a");
  std::error_code linkError;
  fs::create_directory_symlink(scratch.path() / "outside", scratch.path() / "root" / "cache" / "inner" / "linked",
                               linkError);
  if (linkError) {
    GTEST_SKIP() << "the system made no link here: " << linkError.message();
  }
  auto root = Folder::open_root(scratch.path() / "root");
  ASSERT_TRUE(root);
  auto removed = root->remove_tree("cache");
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(fs::exists(scratch.path() / "root" / "cache"));
  EXPECT_EQ(test::read_text(scratch.path() / "outside" / "keep.txt"), "keep");
  EXPECT_FALSE(root->remove_tree("cache").value());
  EXPECT_EQ(root->type("cache").value(), EntryType::missing);
}

}  // namespace
}  // namespace velmora
