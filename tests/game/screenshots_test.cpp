#include <gtest/gtest.h>

#include <chrono>

#include "app/startup.h"
#include "base/text.h"
#include "game/screenshot_thumbnail.h"
#include "game/screenshots.h"
#include "support/app_fixture.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

void set_modified(const fs::path& file, std::int64_t seconds) {
  const auto time = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  fs::last_write_time(file, time);
}

Screenshot screenshot(const std::string& name, std::int64_t modified, std::uint64_t size) {
  Screenshot shot;
  shot.name = name;
  shot.modified = modified;
  shot.size = size;
  return shot;
}

class ScreenshotFolder : public ::testing::Test {
 protected:
  fs::path shots() { return *fixture.app().known.pictures / "Vintagestory"; }
  fs::path thumbnails() { return fixture.app().folders.thumbnails(); }
  fs::path add(const std::string& name, std::int64_t modified, const std::string& bytes = "picture") {
    fs::create_directories(shots());
    test::write_text(shots() / name, bytes);
    set_modified(shots() / name, modified);
    return shots() / name;
  }
  std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (const auto& record : fixture.call_ok("list_screenshots")) names.push_back(record["name"]);
    return names;
  }

  test::AppFixture fixture;
};

TEST(ThumbnailFit, FitsInto480By300) {
  struct Case {
    int w, h, expectedW, expectedH;
  };
  const Case cases[] = {
      {3840, 2160, 480, 270}, {1920, 1080, 480, 270}, {1000, 1000, 300, 300}, {100, 1000, 30, 300},
      {200, 100, 480, 240},   {1, 1, 300, 300},       {4, 3, 400, 300},       {8000, 8000, 300, 300},
      {10000, 1, 480, 1},     {1, 10000, 1, 300},     {65535, 3, 480, 1},     {961, 600, 480, 300},
      {1001, 625, 480, 300},  {1003, 625, 480, 299},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_thumbnail({c.w, c.h}), (platform::PictureSize{c.expectedW, c.expectedH})) << c.w << "x" << c.h;
  }
}

TEST(ThumbnailFileName, CrcOfTheUtf8NameWithLeadingZerosThenTimeAndSize) {
  Screenshot shot = screenshot("скриншот-63.png", 1700000000, 123456);
  EXPECT_EQ(thumbnail_file_name(shot), "006f1333-1700000000-123456.jpg");
  shot.modified = 0;
  shot.size = 0;
  EXPECT_EQ(thumbnail_file_name(shot), "006f1333-0-0.jpg");
}

TEST(ScreenshotName, FourExtensionsInAnyAsciiCase) {
  for (const char* name : {"a.png", "shot.PNG", "b.Jpg", "c.jpeg", "d.JPEG", "e.webp", ".png", "x.y.WebP"}) {
    EXPECT_TRUE(is_screenshot_name(name)) << name;
  }
  for (const char* name : {"", "png", "a.gif", "a.png.txt", "a.jpe", "a.pnG ", "a.ｐng"}) {
    EXPECT_FALSE(is_screenshot_name(name)) << name;
  }
}

TEST_F(ScreenshotFolder, ListsPlainPictureFilesNewestFirstThenLaterNameFirst) {
  add("b.jpg", 1'700'000'000);
  add("a.jpg", 1'700'000'000);
  add("shot.PNG", 1'600'000'000);
  add("newest.webp", 1'800'000'000);
  add("old-times.jpeg", -5);
  add("shot.gif", 1'900'000'000);
  add("notes.txt", 1'900'000'000);
  fs::create_directories(shots() / "old.png");
  test::TempFolder outside;
  test::write_text(outside.path() / "secret.png", "outside the folder");
  fs::create_directory_symlink(outside.path(), shots() / "link-to-folder.png");
  fs::create_symlink(outside.path() / "secret.png", shots() / "link-to-file.png");

  EXPECT_EQ(listed_names(), (std::vector<std::string>{"newest.webp", "b.jpg", "a.jpg", "shot.PNG", "old-times.jpeg"}));
  const Json records = fixture.call_ok("list_screenshots");
  EXPECT_EQ(records[1].dump(), Json({{"name", "b.jpg"},
                                     {"path", (shots() / "b.jpg").string()},
                                     {"modified", 1'700'000'000},
                                     {"size", 7},
                                     {"thumb", nullptr}})
                                   .dump());
  EXPECT_EQ(records[4]["modified"], 0);
}

TEST_F(ScreenshotFolder, InvalidUtf8NamesAreListedLossily) {
  add(std::string("bad\xff.png"), 1);
  EXPECT_EQ(listed_names(), std::vector<std::string>{"bad\xEF\xBF\xBD.png"});
}

TEST_F(ScreenshotFolder, MissingFolderIsAnEmptyListAndAnUnreadableOneFails) {
  EXPECT_EQ(fixture.call_ok("list_screenshots"), Json::array());
  fs::create_directories(shots().parent_path());
  test::write_text(shots(), "a file where the folder belongs");
  const EncodedAnswer answer = fixture.call("list_screenshots");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(Json::parse(answer.json)["code"], "io");
}

TEST_F(ScreenshotFolder, ListingTidiesTheThumbnailFolder) {
  add("kept.png", 100);
  const fs::path replaced = add("replaced.png", 200, "first picture");
  const Screenshot kept = screenshot("kept.png", 100, 7);
  const Screenshot before = screenshot("replaced.png", 200, 13);
  fs::create_directories(thumbnails() / "subfolder");
  test::write_text(thumbnails() / thumbnail_file_name(kept), "thumbnail");
  test::write_text(thumbnails() / thumbnail_file_name(before), "old thumbnail");
  test::write_text(thumbnails() / "gone-1-1.jpg", "stale");
  fs::create_symlink("nowhere", thumbnails() / "dangling.jpg");

  Json records = fixture.call_ok("list_screenshots");
  EXPECT_EQ(records[0]["thumb"], (thumbnails() / thumbnail_file_name(before)).string());
  EXPECT_EQ(records[1]["thumb"], (thumbnails() / thumbnail_file_name(kept)).string());

  // The screenshot is overwritten with a new picture: its old thumbnail is stale now.
  test::write_text(replaced, "second, longer picture");
  set_modified(replaced, 300);
  records = fixture.call_ok("list_screenshots");
  EXPECT_EQ(records[0]["name"], "replaced.png");
  EXPECT_EQ(records[0]["thumb"], nullptr);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(thumbnails())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{thumbnail_file_name(kept), "subfolder"}));
}

TEST_F(ScreenshotFolder, DeleteRefusesAnythingButAPlainScreenshotName) {
  const fs::path victim = add("victim.png", 1);
  const fs::path above = shots().parent_path() / "above.png";
  test::write_text(above, "outside");
  for (const std::string& name : {std::string("../above.png"), std::string("sub/victim.png"),
                                  std::string("..\\above.png"), std::string("c:victim.png"), std::string("a..png"),
                                  std::string("victim.txt"), std::string(""), std::string("victim.png\0.png", 15),
                                  std::string(".."), std::string("/")}) {
    EXPECT_EQ(delete_screenshot(fixture.app(), name).error(), (CommandError{"bad_name", "Такого скриншота нет"}))
        << name;
  }
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(above));

  EXPECT_EQ(delete_screenshot(fixture.app(), "absent.png").error().code, "io");
  fs::create_directories(shots() / "old.png");
  EXPECT_EQ(delete_screenshot(fixture.app(), "old.png").error().code, "io");
  EXPECT_TRUE(fs::is_directory(shots() / "old.png"));

  EXPECT_EQ(fixture.call_ok("delete_screenshot", R"({"name":"victim.png"})"), Json(nullptr));
  EXPECT_FALSE(fs::exists(victim));
}

TEST_F(ScreenshotFolder, OpenFolderCreatesItFirst) {
  EXPECT_EQ(fixture.call_ok("open_screenshots_folder"), Json(nullptr));
  EXPECT_TRUE(fs::is_directory(shots()));
  const auto events = fixture.shell().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"]["target"], shots().string());
}

TEST(ScreenshotCommands, NoPicturesFolder) {
  test::TempFolder root;
  platform::KnownFolders known = test::known_folders_in(root.path());
  known.pictures.reset();
  auto app = assemble_app_state(load_deployment(std::nullopt).value(), known, {});
  std::ostringstream events;
  platform::HeadlessShell shell(events, std::nullopt);
  const CommandError expected{"no_pictures", "Не найдена папка изображений"};
  EXPECT_EQ(list_screenshots(*app).error(), expected);
  EXPECT_EQ(delete_screenshot(*app, "a.png").error(), expected);
  EXPECT_EQ(open_screenshots_folder(*app, shell).error(), expected);
  const BlockingRunner here = [](auto work) { return work(); };
  EXPECT_EQ(screenshot_thumbnail(*app, "a.png", here).error(), expected);
  EXPECT_TRUE(shell.events().empty());
}

}  // namespace
}  // namespace velmora
