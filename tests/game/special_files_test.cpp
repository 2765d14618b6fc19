#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <future>

#include "core/settings.h"
#include "game/launch.h"
#include "game/profiles.h"
#include "game/screenshot_thumbnail.h"
#include "game/screenshots.h"
#include "game_test_support.h"
#include "mods/crc32.h"
#include "mods/managed_set.h"
#include "mods/mod_archive_support.h"
#include "mods/mod_inspection.h"
#include "mods/optional_mod.h"
#include "mods/user_mods.h"
#include "mods/user_mods_add.h"
#include "mods/user_mods_commands.h"
#include "platform/launcher_files.h"
#include "platform/output_file.h"
#include "support/pictures.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A write or read is a success or a failure's text.
using Outcome = Result<void, std::string>;

template <class T, class E>
Outcome outcome_of(const Result<T, E>& result) {
  if (result.ok()) return {};
  if constexpr (std::is_same_v<E, std::error_code>) return err(result.error().message());
  else if constexpr (std::is_same_v<E, CommandError>) return err(result.error().message);
  else return err(std::string(result.error()));
}

// Runs `work` with a time limit. One left waiting on a FIFO is freed by opening the FIFO from here, so that the test
// fails instead of hanging; the answer is then empty.
std::optional<Outcome> finishes(const fs::path& planted, std::function<Outcome()> work) {
  auto done = std::async(std::launch::async, std::move(work));
  if (done.wait_for(10s) == std::future_status::ready) return done.get();
  const int release = ::open(planted.c_str(), O_RDWR | O_NONBLOCK);
  if (release >= 0) ::close(release);
  done.wait();
  return std::nullopt;
}

enum class Planted { fifo, link, folder, device };

const char* planted_name(Planted kind) {
  switch (kind) {
    case Planted::fifo: return " as a FIFO";
    case Planted::link: return " as a link";
    case Planted::folder: return " as a folder";
    case Planted::device: return " as a device";
  }
  return "";
}

// Puts a FIFO, a link to a file outside the launcher's folders, a folder or a device node under the name the
// launcher is about to use; false where the system refuses to make a device node.
bool plant(Planted kind, const fs::path& at, const fs::path& outside) {
  fs::create_directories(at.parent_path());
  std::error_code ignored;
  fs::remove(at, ignored);
  switch (kind) {
    case Planted::fifo: return ::mkfifo(at.c_str(), 0600) == 0;
    case Planted::link: fs::create_symlink(outside, at); return true;
    case Planted::folder: return fs::create_directory(at);
    case Planted::device: return ::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0;  // as /dev/zero
  }
  return false;
}

struct WriteTarget {
  const char* name;
  std::function<fs::path(test::GameFixture&)> path;
  std::function<Outcome(test::GameFixture&)> write;
};

class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture.install_game(R"({"game": {"exitAfterMs": 0}})");
    test::write_text(outside(), "the player's own file");
  }
  fs::path outside() const { return fixture.root() / "outside.txt"; }
  fs::path outside_folder() const { return fixture.root() / "outside-folder"; }
  fs::path screenshots() { return *fixture.app().known.pictures / "Vintagestory"; }
  fs::path user_mods(const std::string& scope = "all") { return fixture.app().folders.userMods() / scope; }

  test::GameFixture fixture;
};

// Every file the launcher writes, planted in turn with a FIFO, a link out of its folders, a folder and a device
// node: no write waits, none goes through the link, and a write either leaves a regular file of its own there or
// fails saying what is in the way.
TEST_F(SpecialFiles, EveryWriteTargetRefusesOrReplacesAFifoOrALinkNeverWaitsNorWritesThrough) {
  const fs::path picked = fixture.root() / "picked" / "sharp.zip";
  test::write_mod(picked, test::mod_info_text("sharp"));
  fs::create_directories(screenshots());
  test::write_bytes(screenshots() / "shot.png", test::png_bytes(40, 30));
  const auto thumbnail_of_shot = [](test::GameFixture& f) {
    return screenshot_thumbnail(f.app(), "shot.png", [](auto work) { return work(); });
  };
  const auto firstThumbnail = thumbnail_of_shot(fixture);
  ASSERT_TRUE(firstThumbnail) << firstThumbnail.error().code << ": " << firstThumbnail.error().message;
  const fs::path thumbnail = *firstThumbnail;

  const WriteTarget targets[] = {
      {"settings file", [](auto& f) { return f.app().folders.settingsFile(); },
       [](auto& f) { return outcome_of(save_settings(f.app().folders.settingsFile(), f.app().settings.copy())); }},
      {"profile settings file", [](auto& f) { return f.profile("main") / "fplayclientsettings.json"; },
       [](auto& f) { return outcome_of(test::prepare_profile_locked(f.app(), "main", "fplayclientsettings.json")); }},
      {"game output log", [](auto& f) { return f.profile("main") / "Logs" / "launcher-game-output.log"; },
       [](auto& f) {
         auto launched = launch(f.app(), f.shell(), {});
         if (launched) f.shell().wait_for_payload("game-exited");
         return outcome_of(launched);
       }},
      {"thumbnail", [&](auto&) { return thumbnail; }, [&](auto& f) { return outcome_of(thumbnail_of_shot(f)); }},
      {"mods state", [](auto& f) { return f.profile("main") / "mods-state.json"; },
       [](auto& f) { return outcome_of(write_managed_set(f.profile("main") / "mods-state.json", {"a.zip"})); }},
      {"download staging", [](auto& f) { return f.profile("main") / ".mods-download" / "a.zip"; },
       [](auto& f) { return outcome_of(platform::OutputFile::create(f.profile("main") / ".mods-download" / "a.zip")); }},
      {"user mod", [this](auto&) { return user_mods() / "sharp.zip"; },
       [&](auto& f) { return outcome_of(add_mod_file(f.app(), picked)); }},
      {"optional mod", [this](auto&) { return user_mods() / std::string(kOptionalModFileName); },
       [](auto& f) {
         return outcome_of(install_optional_mod(f.app(), kOptionalModCatalogId));
       }},
  };

  for (const WriteTarget& target : targets) {
    for (Planted kind : {Planted::fifo, Planted::link, Planted::folder, Planted::device}) {
      const std::string label = std::string(target.name) + planted_name(kind);
      const fs::path path = target.path(fixture);
      if (!plant(kind, path, outside())) continue;  // no right to make a device node here
      const auto outcome = finishes(path, [&] { return target.write(fixture); });
      ASSERT_TRUE(outcome) << label << ": the write waited on the FIFO";
      EXPECT_EQ(test::read_text(outside()), "the player's own file") << label;
      const auto status = fs::symlink_status(path);
      if (outcome->ok()) {
        // A temporary's name (the user mod copy) is gone once the copy is renamed into place.
        EXPECT_TRUE(fs::is_regular_file(status) || !fs::exists(status))
            << label << ": reported written, yet something else is left there";
      } else {
        EXPECT_NE(outcome->error().find("не обычный файл"), std::string::npos) << label << ": " << outcome->error();
      }
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  }
}

// The path of a listed file under the test's launcher, its placeholders filled in.
std::optional<fs::path> listed_path(test::GameFixture& fixture, const platform::LauncherFile& file) {
  std::string path(file.path);
  const std::pair<std::string, std::string> fills[] = {
      {"{server}", "main"}, {"{mod}", "sharp.zip"}, {"{picture}", "x.jpg"}, {"{time}", "0"}};
  for (const auto& [placeholder, value] : fills) {
    if (auto at = path.find(placeholder); at != std::string::npos) path.replace(at, placeholder.size(), value);
  }
  switch (file.root) {
    case platform::LauncherRoot::data: return fixture.app().folders.dataRoot / path;
    case platform::LauncherRoot::cache: return fixture.app().folders.cacheRoot / path;
    default: return std::nullopt;  // the log, the report and the desktop entry have tests of their own
  }
}

// Each listed file or folder of the data and cache roots, planted in turn with a FIFO, a link out of the
// launcher's folders, a folder and a device, under a round of everything that reads or writes them: nothing waits,
// nothing outside is written or deleted, and a failure says what is in the way.
TEST_F(SpecialFiles, EveryListedFileOfTheLaunchersRootsHoldsAgainstPlantedEntries) {
  const fs::path picked = fixture.root() / "picked" / "sharp.zip";
  test::write_mod(picked, test::mod_info_text("sharp"));
  fs::create_directories(outside_folder());
  test::write_text(outside_folder() / "keep.txt", "keep");
  const std::function<Outcome(test::GameFixture&)> round[] = {
      [](auto& f) { return outcome_of(save_settings(f.app().folders.settingsFile(), f.app().settings.copy())); },
      [](auto& f) { return outcome_of(test::prepare_profile_locked(f.app(), "main", "clientsettings.json")); },
      [](auto& f) { return outcome_of(test::prepare_profile_locked(f.app(), "main", "fplayclientsettings.json")); },
      [](auto& f) { return outcome_of(write_managed_set(f.profile("main") / "mods-state.json", {"a.zip"})); },
      [&](auto& f) { return outcome_of(add_mod_file(f.app(), picked)); },
      [](auto& f) { return outcome_of(list_screenshots(f.app())); },
      [](auto& f) {
        (void)user_mods_view(f.app());
        return Outcome{};
      },
  };
  for (const platform::LauncherFile& file : platform::kLauncherFiles) {
    for (Planted kind : {Planted::fifo, Planted::link, Planted::folder, Planted::device}) {
      const auto path = listed_path(fixture, file);
      if (!path) continue;
      const std::string label = std::string(file.path) + planted_name(kind);
      std::error_code ignored;
      fs::remove_all(fixture.app().folders.dataRoot, ignored);
      fs::remove_all(fixture.app().folders.cacheRoot, ignored);
      if (!plant(kind, *path, file.folder ? outside_folder() : outside())) continue;
      for (const auto& step : round) {
        const auto outcome = finishes(*path, [&] { return step(fixture); });
        ASSERT_TRUE(outcome) << label << ": a step waited on the FIFO";
        if (!outcome->ok()) {
          EXPECT_NE(outcome->error().find("не обычный файл"), std::string::npos) << label << ": " << outcome->error();
        }
      }
      EXPECT_EQ(test::read_text(outside()), "the player's own file") << label;
      EXPECT_EQ(test::read_text(outside_folder() / "keep.txt"), "keep") << label;
    }
  }
}

// A FIFO or a device under a mod's name in the player's folders is an unreadable mod, never a wait.
TEST_F(SpecialFiles, ReadersOfThePlayersModsNeverWaitOnAFifo) {
  const fs::path inScope = user_mods() / "x.zip";
  const fs::path inProfile = fixture.profile("main") / "Mods" / "y.zip";
  ASSERT_TRUE(plant(Planted::fifo, inScope, {}));
  ASSERT_TRUE(plant(Planted::fifo, inProfile, {}));

  const auto inspected = finishes(inScope, [&] { return outcome_of(inspect_mod(inScope)); });
  ASSERT_TRUE(inspected);
  EXPECT_NE(inspected->error().find("не обычный файл"), std::string::npos) << inspected->error();
  EXPECT_EQ(inspect_mod("/dev/zero").error(), "это не обычный файл");
  EXPECT_EQ(crc32_of_file(inProfile), std::nullopt);

  Json view;
  ASSERT_TRUE(finishes(inScope, [&] {
    view = user_mods_view(fixture.app());
    return Outcome{};
  }));
  ASSERT_EQ(view["mods"].size(), 1u);
  EXPECT_EQ(view["mods"][0]["file"], "x.zip");
  EXPECT_TRUE(view["mods"][0]["info"].is_null());

  const auto added = finishes(inScope, [&] { return add_mod_file(fixture.app(), inScope); });
  ASSERT_TRUE(added) << "adding a picked FIFO waited";
  EXPECT_FALSE(added->ok());
}

}  // namespace
}  // namespace velmora
