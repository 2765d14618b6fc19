#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/desktop_entry.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using platform::kDesktopId;

TEST(DesktopEntry, ExecQuotesThePathAsTheFormatAsks) {
  struct Case {
    const char* program;
    const char* exec;
  };
  // The reader undoes the string escapes first (\\ -> \), then the quoting (\" \` \$ \\ inside "..."), then %%.
  const Case cases[] = {
      {"/home/ann/.local/opt/velmora/bin/velmora", R"("/home/ann/.local/opt/velmora/bin/velmora")"},
      {"/home/ann/My Games/velmora/bin/velmora", R"("/home/ann/My Games/velmora/bin/velmora")"},
      {"/opt/100%/bin/velmora", R"(env "/opt/100%%/bin/velmora")"},
      {R"(/opt/a"b$c`d/bin/velmora)", R"("/opt/a\\"b\\$c\\`d/bin/velmora")"},
      {R"(/opt/back\slash/bin/velmora)", R"("/opt/back\\\\slash/bin/velmora")"},
      {"/opt/Лаунчер/bin/velmora", "\"/opt/Лаунчер/bin/velmora\""},
  };
  for (const Case& c : cases) {
    auto exec = platform::desktop_exec_value(c.program);
    ASSERT_TRUE(exec) << c.program << ": " << exec.error();
    EXPECT_EQ(*exec, c.exec) << c.program;
  }
  for (const char* unusable : {"bin/velmora", "/opt/new\nline/bin/velmora", "/opt/tab\t/bin/velmora", "/opt/\xff/velmora"}) {
    EXPECT_FALSE(platform::desktop_exec_value(unusable)) << unusable;
  }
}

TEST(DesktopEntry, EntryPointsAtTheProgramAndKeepsEverythingElse) {
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=Velmora Launcher\nExec=velmora\nTryExec=velmora\nIcon=online.velmora.launcher\n"
      "\n[Desktop Action other]\nName=Other\nExec=velmora --other\n";
  auto text = platform::entry_for_program(entry, "/opt/my games/velmora/bin/velmora");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "[Desktop Entry]\nTryExec=/opt/my games/velmora/bin/velmora\nExec=\"/opt/my games/velmora/bin/velmora\"\n"
            "Type=Application\nName=Velmora Launcher\nIcon=online.velmora.launcher\n"
            "\n[Desktop Action other]\nName=Other\nExec=velmora --other\n");
  EXPECT_FALSE(platform::entry_for_program("[Other]\nExec=velmora\n", "/opt/velmora/bin/velmora"));
}

// A launcher tree as `cmake --install` lays it out, reduced to what the menu entry needs.
class DesktopEntryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_text(tree() / "bin" / "velmora", "program");
    test::write_text(tree() / "share" / "applications" / (std::string(kDesktopId) + ".desktop"),
                     "[Desktop Entry]\nType=Application\nName=Velmora Launcher\nExec=velmora\n");
    for (const char* icon : {"48x48/apps/online.velmora.launcher.png", "256x256/apps/online.velmora.launcher.png",
                             "scalable/apps/online.velmora.launcher.svg"}) {
      test::write_text(hicolor(tree() / "share") / icon, std::string("icon ") + icon);
    }
    test::write_text(hicolor(tree() / "share") / "48x48" / "apps" / "someone.else.png", "not ours");
  }
  fs::path tree() const { return root_.path() / "opt" / "velmora"; }
  fs::path data() const { return root_.path() / "data"; }
  static fs::path hicolor(const fs::path& share) { return share / "icons" / "hicolor"; }
  fs::path entry() const { return data() / "applications" / (std::string(kDesktopId) + ".desktop"); }

  test::TempFolder root_;
};

TEST_F(DesktopEntryFiles, InstallWritesEntryAndIconsAndRemoveTakesOnlyThose) {
  test::write_text(data() / "applications" / "other.desktop", "[Desktop Entry]\n");
  test::write_text(hicolor(data()) / "48x48" / "apps" / "other.png", "other");
  for (int round = 0; round < 2; ++round) {  // a second install replaces the first
    auto written = platform::install_desktop_entry(tree(), data());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->size(), 4u);
  }
  EXPECT_NE(test::read_text(entry()).find("\nExec=\"" + (tree() / "bin" / "velmora").string() + "\"\n"),
            std::string::npos);
  for (const char* icon : {"48x48/apps/online.velmora.launcher.png", "256x256/apps/online.velmora.launcher.png",
                           "scalable/apps/online.velmora.launcher.svg"}) {
    EXPECT_EQ(test::read_text(hicolor(data()) / icon), std::string("icon ") + icon);
  }
  EXPECT_FALSE(fs::exists(hicolor(data()) / "48x48" / "apps" / "someone.else.png"));

  auto removed = platform::remove_desktop_entry(data());
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(removed->size(), 4u);
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(fs::exists(hicolor(data()) / "256x256" / "apps" / "online.velmora.launcher.png"));
  EXPECT_TRUE(fs::exists(data() / "applications" / "other.desktop"));
  EXPECT_TRUE(fs::exists(hicolor(data()) / "48x48" / "apps" / "other.png"));

  auto again = platform::remove_desktop_entry(data());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
}

// GLib drops an entry whose program it cannot find as the Exec value writes it, %% and all; the entry for a folder
// with % in its name must still be one GLib loads and starts, as a GNOME menu would.
TEST_F(DesktopEntryFiles, AFolderWithAPercentSignGivesAnEntryGLibStarts) {
  const fs::path tree = root_.path() / "100% \"free\" $HOME";
  const fs::path marker = root_.path() / "started";
  fs::create_directories(tree / "bin");
  fs::copy(this->tree() / "share", tree / "share", fs::copy_options::recursive);
  test::write_text(tree / "bin" / "velmora", "#!/bin/sh\necho \"$0\" > '" + marker.string() + "'\n");
  fs::permissions(tree / "bin" / "velmora", fs::perms::owner_all);
  ASSERT_TRUE(platform::install_desktop_entry(tree, data()));

  const std::string quotedEntry = "'" + entry().string() + "'";
  EXPECT_EQ(std::system(("desktop-file-validate " + quotedEntry).c_str()), 0);
  ASSERT_EQ(std::system(("gio launch " + quotedEntry).c_str()), 0);
  for (int i = 0; i < 100 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(test::read_text(marker), (tree / "bin" / "velmora").string() + "\n");
}

// Removal takes only the files the install wrote, as written: an edited entry, an icon of another size the
// install never wrote, and whatever a linked icon folder leads to all stay.
TEST_F(DesktopEntryFiles, RemoveTakesOnlyUnchangedFilesItWroteAndNeverFollowsALink) {
  ASSERT_TRUE(platform::install_desktop_entry(tree(), data()));
  test::write_text(entry(), test::read_text(entry()) + "Keywords=edited;\n");
  test::write_text(hicolor(data()) / "64x64" / "apps" / "online.velmora.launcher.png", "the player's own");
  // The linked size folder leads to a picture of the same name outside: a removal through it would delete it.
  const fs::path outside = root_.path() / "Pictures";
  const fs::path picture = outside / "apps" / "online.velmora.launcher.png";
  fs::create_directories(picture.parent_path());
  fs::copy_file(hicolor(data()) / "256x256" / "apps" / "online.velmora.launcher.png", picture);
  fs::remove_all(hicolor(data()) / "256x256");
  fs::create_directory_symlink(outside, hicolor(data()) / "256x256");

  auto removed = platform::remove_desktop_entry(data());
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(removed->size(), 2u);  // the two icons left as written
  EXPECT_TRUE(fs::exists(entry()));
  EXPECT_EQ(test::read_text(hicolor(data()) / "64x64" / "apps" / "online.velmora.launcher.png"), "the player's own");
  EXPECT_TRUE(fs::exists(picture));
  EXPECT_FALSE(fs::exists(hicolor(data()) / "48x48" / "apps" / "online.velmora.launcher.png"));
}

TEST_F(DesktopEntryFiles, ATreeWithoutItsDesktopFileWritesNothing) {
  fs::remove(tree() / "share" / "applications" / (std::string(kDesktopId) + ".desktop"));
  EXPECT_FALSE(platform::install_desktop_entry(tree(), data()));
  EXPECT_FALSE(fs::exists(data()));
}

}  // namespace
}  // namespace velmora
