#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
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

TEST_F(InstalledTree, InstallSwapsInTheNewTreeWhole) {
  const std::string package = make_zip(launcher_tree("1.1.0"));
  ASSERT_TRUE(platform::install_update_package(package, tree_));
  TempFolder expected;
  unpack_into(package, expected.path());
  EXPECT_EQ(tree_listing(tree_), tree_listing(expected.path()));
  EXPECT_EQ(tree_listing(tree_)["bin/velmora"], "#!/bin/sh\necho 1.1.0\n<x>");
  EXPECT_EQ(beside_tree(), std::vector<std::string>{"velmora"});
}

TEST_F(InstalledTree, RefusesDangerousPackagesAndLeavesTheTreeUntouched) {
  const auto before = tree_listing(tree_);
  auto tree_with = [](std::vector<ZipMember> extra) {
    auto members = launcher_tree("1.1.0");
    members.insert(members.end(), extra.begin(), extra.end());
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
       "ссылка ведёт за пределы лаунчера"},
      {"an absolute link", tree_with({{"share/velmora/passwd", "/etc/passwd", S_IFLNK | 0777}}),
       "ссылка ведёт за пределы лаунчера"},
      {"a write through a link", tree_with({{"share/dir", "velmora", S_IFLNK | 0777}, {"share/dir/evil", "x"}}),
       "путь проходит через ссылку"},
      {"a device file", tree_with({{"share/velmora/null", "", S_IFCHR | 0666}}), "файл устройства"},
      {"a fifo", tree_with({{"share/velmora/pipe", "", S_IFIFO | 0644}}), "файл устройства"},
      {"a truncated package", truncated, "не читается"},
      {"not a launcher", make_zip({{"README", "hello"}}), "в нём нет лаунчера"},
      {"a foreign top folder", tree_with({{"etc/profile", "x"}}), "в нём нет лаунчера"},
  };
  for (const Case& c : cases) {
    auto installed = platform::install_update_package(c.package, tree_);
    ASSERT_FALSE(installed) << c.what;
    EXPECT_NE(installed.error().find(c.error), std::string::npos) << c.what << ": " << installed.error();
    EXPECT_EQ(tree_listing(tree_), before) << c.what;
    EXPECT_EQ(beside_tree(), std::vector<std::string>{"velmora"}) << c.what;
  }
  EXPECT_FALSE(fs::exists("/tmp/velmora-evil"));
  EXPECT_FALSE(fs::exists(folder_.path() / "apps" / "velmora-evil"));
}

TEST_F(InstalledTree, RefusesPackagesBeyondTheUnpackLimits) {
  TempFolder target;
  const std::string package = make_zip(launcher_tree("1.1.0", 10));
  auto tooLarge = platform::unpack_update_package(package, target.path(), {.totalBytes = 4096});
  ASSERT_FALSE(tooLarge);
  EXPECT_NE(tooLarge.error().find("слишком велик"), std::string::npos);
  auto tooMany = platform::unpack_update_package(package, target.path(), {.entries = 5});
  ASSERT_FALSE(tooMany);
  EXPECT_TRUE(fs::is_empty(target.path()));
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
  auto install = [&](int version) {
    auto child = platform::spawn({VELMORA_INSTALL_CHILD,
                                  {(folder_.path() / ("package-" + std::to_string(version))).string(), tree_.string()},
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
