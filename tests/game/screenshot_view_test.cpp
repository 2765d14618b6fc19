#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/screenshot_view.h"
#include "game/screenshots.h"
#include "support/app_fixture.h"
#include "support/pictures.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class ScreenshotView : public ::testing::Test {
 protected:
  ScreenshotView() { fs::create_directories(shots()); }

  fs::path shots() { return *fixture.app().known.pictures / "Vintagestory"; }
  fs::path cache() { return fixture.app().folders.thumbnails(); }
  void add(const std::string& name, const std::string& bytes) { test::write_bytes(shots() / name, bytes); }

  // Through the command, as the viewer asks for it on a 1600 × 1000 screen.
  EncodedAnswer view(const std::string& name) {
    return fixture.call("screenshot_view", Json({{"name", name}, {"width", 1600}, {"height", 1000}}).dump());
  }
  size_t cached_files() {
    if (!fs::exists(cache())) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(cache()), fs::directory_iterator()));
  }

  test::AppFixture fixture;
};

TEST(ViewBound, TwiceTheScreenWithinBounds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double width, height;
    platform::PictureSize bound;
  } cases[] = {
      {1600, 1000, {3200, 2000}},
      {1920.4, 1080, {3841, 2160}},
      {0, -5, {kMinViewSide, kMinViewSide}},
      {nan, std::numeric_limits<double>::infinity(), {kMinViewSide, kMinViewSide}},
      {100000, 300, {kMaxViewSide, kMinViewSide}},
  };
  for (const auto& c : cases) EXPECT_EQ(view_bound(c.width, c.height), c.bound) << c.width << "×" << c.height;
}

TEST(ViewBound, FitsWithoutEnlarging) {
  EXPECT_EQ(fit_into({16000, 16000}, {3200, 2000}), (platform::PictureSize{2000, 2000}));
  EXPECT_EQ(fit_into({8000, 2000}, {3200, 2000}), (platform::PictureSize{3200, 800}));
  EXPECT_EQ(fit_into({1920, 1080}, {3200, 2000}), (platform::PictureSize{1920, 1080}));
  EXPECT_EQ(fit_into({100000, 1}, {3200, 2000}), (platform::PictureSize{3200, 1}));
}

TEST_F(ScreenshotView, APictureLargerThanTheBoundIsShownAsAFittedCopyMadeOnce) {
  add("wide.jpg", test::jpeg_bytes(8000, 2000));
  add("tall.png", test::png_bytes(3000, 6000));
  const struct {
    const char* name;
    int width, height;
  } cases[] = {{"wide.jpg", 3200, 800}, {"tall.png", 1000, 2000}};
  for (const auto& c : cases) {
    const EncodedAnswer answer = view(c.name);
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.json;
    const fs::path shown = Json::parse(answer.json).get<std::string>();
    EXPECT_EQ(shown.parent_path(), cache()) << c.name;
    const test::DecodedPicture picture = test::decode_picture(shown);
    EXPECT_EQ(picture.loader, "VipsForeignLoadJpegFile") << c.name;
    EXPECT_EQ(picture.width, c.width) << c.name;
    EXPECT_EQ(picture.height, c.height) << c.name;
  }
  EXPECT_EQ(cached_files(), 2u);

  // A second request answers the cached copy without any picture work.
  const auto again = screenshot_view(fixture.app(), "wide.jpg", view_bound(1600, 1000), [](auto) {
    return Result<fs::path>(CommandError{"picture", "the copy should have come from the cache"});
  });
  ASSERT_TRUE(again.ok()) << again.error().message;

  // The listing keeps the copies of current screenshots beside their thumbnails and drops those of changed ones.
  fixture.call_ok("screenshot_thumbnail", R"({"name":"wide.jpg"})");
  EXPECT_EQ(cached_files(), 3u);
  for (const auto& record : fixture.call_ok("list_screenshots")) {
    EXPECT_EQ(record["thumb"].is_string(), record["name"] == "wide.jpg") << record.dump();
  }
  EXPECT_EQ(cached_files(), 3u);
  add("tall.png", test::png_bytes(3000, 6001));
  fixture.call_ok("list_screenshots");
  EXPECT_EQ(cached_files(), 2u);
}

TEST_F(ScreenshotView, APictureThatFitsIsShownItselfWithNothingCached) {
  add("shot.webp", test::webp_bytes(3200, 1800));
  const EncodedAnswer answer = view("shot.webp");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(Json::parse(answer.json), (shots() / "shot.webp").string());
  EXPECT_EQ(cached_files(), 0u);
}

TEST_F(ScreenshotView, PicturesTooLargeToDecodeOrBrokenAreRefusedWithAMessage) {
  add("huge.png", test::png_bomb(30000, false));
  add("broken.jpg", "\xFF\xD8" + std::string(3000, '\x55'));
  const auto huge = Json::parse(view("huge.png").json);
  EXPECT_EQ(huge["code"], "picture");
  EXPECT_EQ(huge["message"], "Не удалось показать скриншот: изображение 30000×30000 слишком велико");
  const auto broken = Json::parse(view("broken.jpg").json);
  EXPECT_EQ(broken["code"], "picture");
  EXPECT_TRUE(broken["message"].get<std::string>().starts_with("Не удалось показать скриншот: ")) << broken.dump();
  EXPECT_EQ(view("absent.png").json, R"({"code":"bad_name","message":"Такого скриншота нет"})");
  EXPECT_EQ(cached_files(), 0u);
}

}  // namespace
}  // namespace velmora
