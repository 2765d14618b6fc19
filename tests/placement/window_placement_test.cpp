#include <gtest/gtest.h>

#include <vector>

#include "platform/window_placement.h"

namespace velmora::platform {
namespace {

TEST(WindowPlacement, FittedToTheScreensPresent) {
  const std::vector<ScreenRect> fullHd{{0, 0, 1920, 1080}};
  // 200 % on 1366 × 768 with a 24-pixel panel at the top.
  const std::vector<ScreenRect> small{{0, 24, 683, 360}};
  // A laptop on the left, a second screen to its right.
  const std::vector<ScreenRect> two{{0, 0, 1366, 768}, {1366, 0, 2560, 1440}};
  const WindowPlacement onSecond{1600, 900, ScreenPoint{2000, 300}, false};
  const struct {
    const char* what;
    std::optional<WindowPlacement> stored;
    std::vector<ScreenRect> areas;
    std::size_t primary;
    FittedWindow expected;
  } cases[] = {
      {"first start, large screen: configured size, the desktop places it", std::nullopt, fullHd, 0,
       {1080, 660, 1280, 780, std::nullopt, false}},
      {"first start, small work area: the area is the minimum and the window", std::nullopt, small, 0,
       {683, 360, 683, 360, ScreenPoint{0, 24}, false}},
      {"first start, exactly the minimum", std::nullopt, std::vector<ScreenRect>{{0, 0, 1080, 660}}, 0,
       {1080, 660, 1080, 660, ScreenPoint{0, 0}, false}},
      {"kept on the second screen", onSecond, two, 0, {1080, 660, 1600, 900, ScreenPoint{2000, 300}, false}},
      {"the second screen is gone: centred on the first, no larger than it", onSecond,
       std::vector<ScreenRect>{{0, 0, 1366, 768}}, 0, {1080, 660, 1366, 768, ScreenPoint{0, 0}, false}},
      {"half off the screen's right edge: moved in just enough", WindowPlacement{1280, 780, ScreenPoint{1500, 500}, false},
       fullHd, 0, {1080, 660, 1280, 780, ScreenPoint{640, 300}, false}},
      {"above the top edge: the title bar comes back", WindowPlacement{1280, 780, ScreenPoint{100, -300}, false}, fullHd, 0,
       {1080, 660, 1280, 780, ScreenPoint{100, 0}, false}},
      {"larger than the screen: shrunk to it", WindowPlacement{4000, 3000, ScreenPoint{0, 0}, false}, fullHd, 0,
       {1080, 660, 1920, 1080, ScreenPoint{0, 0}, false}},
      {"smaller than the minimum: grown to it", WindowPlacement{300, 200, ScreenPoint{10, 10}, false}, fullHd, 0,
       {1080, 660, 1080, 660, ScreenPoint{10, 10}, false}},
      {"no position (Wayland): centred on the primary screen", WindowPlacement{1400, 800, std::nullopt, true}, two, 1,
       {1080, 660, 1400, 800, ScreenPoint{1366 + 580, 320}, true}},
      {"maximised is kept", WindowPlacement{1300, 800, ScreenPoint{50, 60}, true}, fullHd, 0,
       {1080, 660, 1300, 800, ScreenPoint{50, 60}, true}},
      {"no monitor known: the configured sizes", WindowPlacement{200, 100, std::nullopt, false}, {}, 0,
       {1080, 660, 1080, 660, std::nullopt, false}},
  };
  for (const auto& c : cases) {
    const FittedWindow fitted = fit_window(c.stored, c.areas, c.primary);
    EXPECT_EQ(fitted, c.expected) << c.what << ": got " << fitted.minWidth << "×" << fitted.minHeight << ", "
                                  << fitted.width << "×" << fitted.height << " at "
                                  << (fitted.position ? std::to_string(fitted.position->x) + "," +
                                                            std::to_string(fitted.position->y)
                                                      : "none");
  }
}

TEST(WindowPlacement, FileFormRoundTripsAndRefusesNonsense) {
  const WindowPlacement placed{1400, 820, ScreenPoint{-200, 35}, true};
  EXPECT_EQ(window_placement_json(placed), R"({"width":1400,"height":820,"x":-200,"y":35,"maximized":true})");
  EXPECT_EQ(parse_window_placement(window_placement_json(placed)), placed);
  const WindowPlacement unplaced{1280, 780, std::nullopt, false};
  EXPECT_EQ(parse_window_placement(window_placement_json(unplaced)), unplaced);

  for (const char* text : {"", "[]", "{}", R"({"width":0,"height":700})", R"({"width":1280})",
                           R"({"width":1280.5,"height":700})", R"({"width":"1280","height":700})",
                           R"({"width":100001,"height":700})", R"({"width":1280,"height":-1})"}) {
    EXPECT_EQ(parse_window_placement(text), std::nullopt) << text;
  }
  // A position out of reach, or half of one, is dropped; the size stays.
  EXPECT_EQ(parse_window_placement(R"({"width":1280,"height":700,"x":5000000,"y":0})")->position, std::nullopt);
  EXPECT_EQ(parse_window_placement(R"({"width":1280,"height":700,"x":5})")->position, std::nullopt);
}

}  // namespace
}  // namespace velmora::platform
