#include <gtest/gtest.h>
#include <sys/resource.h>

#include <barrier>
#include <thread>

#include "game/screenshot_thumbnail.h"
#include "game/screenshots.h"
#include "support/app_fixture.h"
#include "support/pictures.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

class Thumbnails : public ::testing::Test {
 protected:
  Thumbnails() { fs::create_directories(shots()); }

  fs::path shots() { return *fixture.app().known.pictures / "Vintagestory"; }
  fs::path thumbnails() { return fixture.app().folders.thumbnails(); }
  void add(const std::string& name, const std::string& bytes) { test::write_bytes(shots() / name, bytes); }

  Result<fs::path> thumbnail_of(const std::string& name) {
    return screenshot_thumbnail(fixture.app(), name, [](auto work) { return work(); });
  }
  std::vector<std::string> thumbnail_folder() {
    std::vector<std::string> names;
    if (!fs::exists(thumbnails())) return names;
    for (const auto& entry : fs::directory_iterator(thumbnails())) names.push_back(entry.path().filename());
    return names;
  }

  test::AppFixture fixture;
};

TEST_F(Thumbnails, EachFormatIsFittedIntoAnRgbJpegMadeOnce) {
  struct Case {
    std::string name;
    std::string bytes;
    int width, height;
  };
  const Case cases[] = {
      {"small.png", test::png_bytes(200, 100), 480, 240},
      {"uhd.JPG", test::jpeg_bytes(3840, 2160), 480, 270},
      {"square.webp", test::webp_bytes(1000, 1000), 300, 300},
      {"deep-with-alpha.png", test::png_bytes(640, 400, 4, true), 480, 300},
      {"grey.png", test::png_bytes(90, 300, 1), 90, 300},
      {"cmyk.jpeg", test::jpeg_bytes(960, 600, true), 480, 300},
      {"animated.webp", test::webp_bytes(320, 200, 3), 480, 300},
      {"thin.png", test::png_bytes(4000, 2), 480, 1},
  };
  for (const auto& c : cases) add(c.name, c.bytes);
  for (const auto& c : cases) {
    const EncodedAnswer answer = fixture.call("screenshot_thumbnail", Json({{"name", c.name}}).dump());
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.json;
    const fs::path thumbnail = Json::parse(answer.json).get<std::string>();
    EXPECT_EQ(thumbnail.parent_path(), thumbnails());
    const test::DecodedPicture picture = test::decode_picture(thumbnail);
    EXPECT_EQ(picture.loader, "VipsForeignLoadJpegFile") << c.name;
    EXPECT_EQ(picture.width, c.width) << c.name;
    EXPECT_EQ(picture.height, c.height) << c.name;
    EXPECT_EQ(picture.bands, 3) << c.name;
    EXPECT_TRUE(picture.eightBit) << c.name;
  }
  // Made once: a later request answers the file as it is, and the listing shows it.
  const fs::path made = *thumbnail_of("small.png");
  test::write_text(made, "kept as it is");
  EXPECT_EQ(*thumbnail_of("small.png"), made);
  EXPECT_EQ(test::read_text(made), "kept as it is");
  for (const auto& record : fixture.call_ok("list_screenshots")) EXPECT_TRUE(record["thumb"].is_string());
}

TEST_F(Thumbnails, OnlyNamesOfTheScanAreAccepted) {
  add("shot.png", test::png_bytes(20, 20));
  add("shot.gif", test::png_bytes(20, 20));
  test::write_bytes(shots().parent_path() / "outside.png", test::png_bytes(20, 20));
  fs::create_symlink(shots().parent_path() / "outside.png", shots() / "link.png");
  for (const char* name : {"absent.png", "../Vintagestory/shot.png", "../outside.png", "shot.gif", "link.png",
                                  "SHOT.png", "shot.png\n", ""}) {
    EXPECT_EQ(thumbnail_of(name).error(), (CommandError{"bad_name", "Такого скриншота нет"})) << name;
  }
  EXPECT_TRUE(thumbnail_folder().empty());
}

TEST_F(Thumbnails, BadPicturesFailWithTheDecodersTextAndLeaveNothingBehind) {
  const std::string png = test::png_bytes(300, 200);
  const std::string badJpeg = "\xFF\xD8" + std::string(3000, '\x55');
  const std::pair<std::string, std::string> cases[] = {
      {"truncated.png", png.substr(0, png.size() / 2)},
      {"bad-header.jpg", badJpeg},
      {"jpeg-inside.png", test::jpeg_bytes(300, 200)},
      {"png-inside.webp", png},
      {"empty.png", ""},
      {"garbage.jpeg", std::string(5000, 'x')},
      {"bomb.png", test::png_bomb(65535, false)},
      {"interlaced-bomb.png", test::png_bomb(65535, true)},
  };
  const long before = peak_rss_mib();
  for (const auto& [name, bytes] : cases) add(name, bytes);
  for (const auto& [name, bytes] : cases) {
    const auto made = thumbnail_of(name);
    ASSERT_FALSE(made.ok()) << name;
    EXPECT_EQ(made.error().code, "thumbnail") << name;
    EXPECT_FALSE(made.error().message.empty()) << name;
  }
  EXPECT_LT(peak_rss_mib() - before, 200);
  EXPECT_TRUE(thumbnail_folder().empty());
}

TEST_F(Thumbnails, AHugePictureIsShrunkWhileItDecodes) {
  add("huge.png", test::png_bytes(8000, 8000));
  add("huge.jpg", test::jpeg_bytes(8000, 8000));
  const long before = peak_rss_mib();
  for (const char* name : {"huge.png", "huge.jpg"}) {
    const auto made = thumbnail_of(name);
    ASSERT_TRUE(made.ok()) << name << ": " << made.error().message;
    EXPECT_EQ(test::decode_picture(*made).width, 300);
  }
  // The full picture as RGB is 183 MiB.
  EXPECT_LT(peak_rss_mib() - before, 100);
}

TEST_F(Thumbnails, FileGoneBeforeDecodingOrUnwritableFolder) {
  add("vanishing.png", test::png_bytes(30, 20));
  const auto gone = screenshot_thumbnail(fixture.app(), "vanishing.png", [this](auto work) {
    fs::remove(shots() / "vanishing.png");
    return work();
  });
  EXPECT_EQ(gone.error().code, "thumbnail");

  add("shot.png", test::png_bytes(30, 20));
  fs::create_directories(thumbnails().parent_path());
  test::write_text(thumbnails(), "a file where the thumbnail folder belongs");
  EXPECT_EQ(thumbnail_of("shot.png").error().code, "thumbnail");
  EXPECT_EQ(test::read_text(thumbnails()), "a file where the thumbnail folder belongs");
}

TEST_F(Thumbnails, ConcurrentRequestsForOneScreenshotEndWithOneValidJpeg) {
  add("shared.png", test::png_bytes(1920, 1080));
  constexpr int kRequests = 6;
  std::barrier start(kRequests);
  std::vector<EncodedAnswer> answers(kRequests);
  std::vector<std::thread> requests;
  for (int i = 0; i < kRequests; ++i) {
    requests.emplace_back([&, i] {
      start.arrive_and_wait();
      answers[i] = fixture.call("screenshot_thumbnail", R"({"name":"shared.png"})");
    });
  }
  for (auto& request : requests) request.join();
  for (const auto& answer : answers) EXPECT_TRUE(answer.ok) << answer.json;
  ASSERT_EQ(thumbnail_folder().size(), 1u);
  const test::DecodedPicture picture = test::decode_picture(thumbnails() / thumbnail_folder()[0]);
  EXPECT_EQ(picture.width, 480);
  EXPECT_EQ(picture.height, 270);
}

}  // namespace
}  // namespace velmora
