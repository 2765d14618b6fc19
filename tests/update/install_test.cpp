#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

#include "platform/process.h"
#include "platform/self_update.h"
#include "update/update_support.h"
#include "test_paths.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// An installed tree of version 1.0.0 at root/apps/velmora.
class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override { unpack_into(make_zip(launcher_tree("1.0.0")), tree_); }

  std::vector<std::string> beside_tree() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree_.parent_path())) names.push_back(entry.path().filename());
    return names;
  }

  TempFolder folder_;
  fs::path tree_ = folder_.path() / "apps" / "velmora";
};

TEST_F(InstalledTree, InstallSwapsInTheNewTreeWholeAndKeepsTheOldOneUntilTold) {
  const std::string package = make_zip(launcher_tree("1.1.0"));
  const auto old = tree_listing(tree_);
  auto swapped = platform::install_update_package(package_file(package), tree_, "1.1.0");
  ASSERT_TRUE(swapped) << swapped.error();
  TempFolder expected;
  unpack_into(package, expected.path());
  EXPECT_EQ(tree_listing(tree_), tree_listing(expected.path()));
  EXPECT_EQ(tree_listing(tree_)["bin/velmora"], "#!/bin/sh\necho 1.1.0\n<x>");
  EXPECT_EQ(tree_listing(swapped->old_tree()), old);
  swapped->remove_old_tree();
  EXPECT_EQ(beside_tree(), std::vector<std::string>{"velmora"});
}

// A new program that does not start (the exec failed) gives the old tree back.
TEST_F(InstalledTree, RollBackPutsTheOldTreeBack) {
  const auto old = tree_listing(tree_);
  auto swapped = platform::install_update_package(package_file(make_zip(launcher_tree("1.1.0"))), tree_, "1.1.0");
  ASSERT_TRUE(swapped) << swapped.error();
  ASSERT_TRUE(swapped->roll_back());
  EXPECT_EQ(tree_listing(tree_), old);
  EXPECT_EQ(beside_tree(), std::vector<std::string>{"velmora"});
}

TEST_F(InstalledTree, RefusesDangerousPackagesAndLeavesTheTreeUntouched) {
  const auto before = tree_listing(tree_);
  // The launcher tree with `extra` members, listed in its manifest unless told otherwise.
  auto tree_with = [](std::vector<ZipMember> extra, bool listed = true) {
    auto members = launcher_tree("1.1.0");
    members.insert(members.end(), extra.begin(), extra.end());
    return make_zip(listed ? with_install_manifest(members) : members);
  };
  auto tree_where_program = [](std::string content, unsigned mode) {
    auto members = launcher_tree("1.1.0");
    for (ZipMember& member : members) {
      if (member.name == "bin/velmora") member = {member.name, std::move(content), mode};
    }
    return make_zip(members);
  };
  auto lacking_a_listed_file = [] {
    auto members = launcher_tree("1.1.0");
    members.push_back({"share/velmora/missing.js", "x"});
    members = with_install_manifest(members);
    std::erase_if(members, [](const ZipMember& member) { return member.name == "share/velmora/missing.js"; });
    return make_zip(members);
  };
  auto without_unix_modes = [] {
    auto members = launcher_tree("1.1.0");
    for (ZipMember& member : members) member.mode = member.name.ends_with("/") ? S_IFDIR | 0755 : 0;
    return make_zip(members);
  };
  struct Case {
    const char* what;
    std::string package;
    std::string error;
  };
  std::string truncated = make_zip(launcher_tree("1.1.0"));
  truncated.resize(truncated.size() / 2);
  const Case cases[] = {
      {"an absolute name", tree_with({{"/tmp/velmora-evil", "x"}}), "недопустимое имя"},
      {"a .. member", tree_with({{"../velmora-evil", "x"}}), "недопустимое имя"},
      {"a .. inside a name", tree_with({{"share/../../velmora-evil", "x"}}), "недопустимое имя"},
      {"a link out of the tree", tree_with({{"share/velmora/out", "../../../../etc", S_IFLNK | 0777}}),
       "ссылки в пакете не допускаются"},
      {"an absolute link", tree_with({{"share/velmora/passwd", "/etc/passwd", S_IFLNK | 0777}}),
       "ссылки в пакете не допускаются"},
      {"a chain of links, each inside alone",
       tree_with({{"share/velmora/ui/up", "../..", S_IFLNK | 0777},
                  {"share/velmora/ui/esc", "up/../../../..", S_IFLNK | 0777}}),
       "ссылки в пакете не допускаются"},
      {"a link inside the tree", tree_with({{"share/velmora/ui/same.html", "index.html", S_IFLNK | 0777}}),
       "ссылки в пакете не допускаются"},
      {"a write through a folder-named file", tree_with({{"share/dir", "x"}, {"share/dir/evil", "x"}}),
       "путь проходит через ссылку или файл"},
      {"a device file", tree_with({{"share/velmora/null", "", S_IFCHR | 0666}}), "файл устройства"},
      {"a fifo", tree_with({{"share/velmora/pipe", "", S_IFIFO | 0644}}), "файл устройства"},
      {"a truncated package", truncated, "не читается"},
      {"not a launcher", make_zip({{"README", "hello"}}), "нет списка установленных файлов"},
      {"a file its manifest does not list", tree_with({{"etc/profile", "x"}}, false), "чего лаунчер не устанавливал"},
      {"a file its manifest lists but lacks", lacking_a_listed_file(), "не хватает файлов лаунчера"},
      {"a program that is not executable", tree_where_program("#!/bin/sh\necho 1.1.0\n", S_IFREG | 0644),
       "не исполняемый файл"},
      {"entries without Unix modes", without_unix_modes(), "не исполняемый файл"},
      {"a program of another version", tree_where_program("#!/bin/sh\necho 1.0.5\n", S_IFREG | 0755),
       "называет версию \"1.0.5\", а не 1.1.0"},
      {"a program that fails", tree_where_program("#!/bin/sh\nexit 3\n", S_IFREG | 0755), "завершилась с кодом 3"},
      {"the right version, then a failure", tree_where_program("#!/bin/sh\necho 1.1.0\nexit 3\n", S_IFREG | 0755),
       "на --version завершилась с кодом 3"},
      {"the right version, then a crash", tree_where_program("#!/bin/sh\necho 1.1.0\nkill -SEGV $$\n", S_IFREG | 0755),
       "завершилась аварийно"},
  };
  for (const Case& c : cases) {
    auto installed = platform::install_update_package(package_file(c.package), tree_, "1.1.0");
    ASSERT_FALSE(installed) << c.what;
    EXPECT_NE(installed.error().find(c.error), std::string::npos) << c.what << ": " << installed.error();
    EXPECT_EQ(tree_listing(tree_), before) << c.what;
    EXPECT_EQ(beside_tree(), std::vector<std::string>{"velmora"}) << c.what;
  }
  EXPECT_FALSE(fs::exists("/tmp/velmora-evil"));
  EXPECT_FALSE(fs::exists(folder_.path() / "apps" / "velmora-evil"));
}

// Whatever came into the installed folder after start-up would be removed with the old tree: a folder holding
// anything the installer did not lay out is never swapped, and what was planted stays.
TEST_F(InstalledTree, NeverSwapsAFolderHoldingWhatTheInstallerDidNotLayOut) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string error;
  };
  const Case cases[] = {
      {"a keyring at the top", [&] { write_text(tree_ / "keyrings" / "login.keyring", "secret"); },
       "чего лаунчер не устанавливал: keyrings"},
      {"a file among the pages", [&] { write_text(tree_ / "share" / "velmora" / "notes.txt", "mine"); },
       "share/velmora/notes.txt"},
      {"an empty folder", [&] { fs::create_directories(tree_ / "share" / "fonts"); }, "share/fonts"},
      {"a link", [&] { fs::create_symlink("/etc", tree_ / "share" / "etc"); }, "share/etc"},
      {"a listed file gone", [&] { fs::remove(tree_ / "share" / "velmora" / "ui" / "index.html"); },
       "не хватает файлов лаунчера"},
      {"no manifest", [&] { fs::remove(platform::install_manifest_in_tree(tree_)); },
       "нет списка установленных файлов"},
  };
  const std::string package = make_zip(launcher_tree("1.1.0"));
  for (const Case& c : cases) {
    fs::remove_all(tree_);
    unpack_into(make_zip(launcher_tree("1.0.0")), tree_);
    ASSERT_TRUE(platform::check_launcher_tree(tree_)) << c.what;
    c.plant();
    const auto planted = tree_listing(tree_);
    auto installed = platform::install_update_package(package_file(package), tree_, "1.1.0");
    ASSERT_FALSE(installed) << c.what;
    EXPECT_NE(installed.error().find(c.error), std::string::npos) << c.what << ": " << installed.error();
    EXPECT_EQ(tree_listing(tree_), planted) << c.what;
    EXPECT_EQ(beside_tree(), std::vector<std::string>{"velmora"}) << c.what;
  }
}

TEST(LauncherTree, SharedFoldersNeverCountAsALaunchersOwn) {
  TempFolder home;
  const char* previous = std::getenv("HOME");
  ::setenv("HOME", home.path().c_str(), 1);
  // A fresh account installing with --prefix ~/.local: the folder holds nothing but the launcher.
  unpack_into(make_zip(launcher_tree("1.0.0")), home.path() / ".local");
  for (const fs::path& shared : {home.path() / ".local", home.path() / ".local" / "bin" / "..", fs::path("/usr"),
                                 fs::path("/usr/local/"), fs::path("/opt"), fs::path("/")}) {
    auto own = platform::check_launcher_tree(shared);
    ASSERT_FALSE(own) << shared;
    EXPECT_NE(own.error().find("общая папка системы"), std::string::npos) << shared << ": " << own.error();
  }
  if (previous) {
    ::setenv("HOME", previous, 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST_F(InstalledTree, RefusesPackagesBeyondTheUnpackLimits) {
  TempFolder target;
  const std::string package = make_zip(launcher_tree("1.1.0", 10));
  auto tooLarge = platform::unpack_update_package(package_file(package), target.path(), {.totalBytes = 4096});
  ASSERT_FALSE(tooLarge);
  EXPECT_NE(tooLarge.error().find("слишком велик"), std::string::npos);
  auto tooMany = platform::unpack_update_package(package_file(package), target.path(), {.entries = 5});
  ASSERT_FALSE(tooMany);
  EXPECT_TRUE(fs::is_empty(target.path()));
}

// Entries are unpacked in pieces: a large one (here zeros, small once packed) never sits in memory whole.
TEST_F(InstalledTree, UnpacksALargeEntryInPieces) {
  auto members = launcher_tree("1.1.0");
  members.push_back({"share/velmora/large.bin", std::string(std::size_t{64} << 20, '\0')});
  platform::PackageFile package = package_file(make_zip(with_install_manifest(members)), folder_.path());
  members.clear();
  members.shrink_to_fit();
  TempFolder target;
  const std::size_t growth = peak_memory_growth([&] {
    auto unpacked = platform::unpack_update_package(package, target.path());
    EXPECT_TRUE(unpacked) << unpacked.error();
  });
  EXPECT_EQ(fs::file_size(target.path() / "share" / "velmora" / "large.bin"), std::size_t{64} << 20);
  EXPECT_LT(growth, std::size_t{16} << 20) << growth;
}

TEST_F(InstalledTree, RepairRemovesWhatAnInterruptedInstallLeftAndNothingElse) {
  write_text(tree_.parent_path() / ".velmora.update-a1b2c3" / "bin" / "velmora", "half");
  write_text(tree_.parent_path() / ".other.update-a1b2c3" / "keep", "not ours");
  write_text(tree_.parent_path() / ".velmora.update-file", "a file, not a tree");
  platform::repair_interrupted_update(tree_);
  auto names = beside_tree();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".other.update-a1b2c3", ".velmora.update-file", "velmora"}));
}

// A launcher killed at any moment of an install leaves the old tree or the new one, whole, and the next start
// removes what it left beside it.
TEST_F(InstalledTree, KilledAtRandomPointsLeavesOneWholeTree) {
  const std::string packages[] = {make_zip(launcher_tree("1.0.0", 300)), make_zip(launcher_tree("1.1.0", 300))};
  std::map<std::string, std::string> listings[2];
  for (int i = 0; i < 2; ++i) {
    write_text(folder_.path() / ("package-" + std::to_string(i)), packages[i]);
    TempFolder expected;
    unpack_into(packages[i], expected.path());
    listings[i] = tree_listing(expected.path());
  }
  const std::string versions[] = {"1.0.0", "1.1.0"};
  auto install = [&](int version) {
    auto child = platform::spawn({VELMORA_INSTALL_CHILD,
                                  {(folder_.path() / ("package-" + std::to_string(version))).string(), tree_.string(),
                                   versions[version]},
                                  fs::current_path(), platform::OutputTarget::nothing(),
                                  platform::OutputTarget::nothing()});
    if (!child) throw std::runtime_error(child.error());
    return std::move(*child);
  };

  // How long one whole install takes here: the kills fall anywhere in it.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(install(0).wait(), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_EQ(tree_listing(tree_), listings[0]);

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, whole.count() * 6 / 5);
  int current = 0;
  int interrupted = 0;
  int swapped = 0;
  for (int round = 0; round < 40; ++round) {
    auto child = install(1 - current);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(child.pid(), SIGKILL);
    const int status = child.wait();
    if (status != 0) ++interrupted;
    const auto listing = tree_listing(tree_);
    ASSERT_TRUE(listing == listings[0] || listing == listings[1]) << "round " << round << ": a mixed tree";
    if (listing != listings[current]) {
      current = 1 - current;
      ++swapped;
    }
    platform::repair_interrupted_update(tree_);
    ASSERT_EQ(beside_tree(), std::vector<std::string>{"velmora"}) << "round " << round;
  }
  std::cout << "killed " << interrupted << " of 40 installs (" << swapped << " had swapped), a whole one takes "
            << whole.count() << " us\n";
}

}  // namespace
}  // namespace velmora::test
