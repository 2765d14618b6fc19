#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::platform {

// The main window's size as configured, in logical pixels.
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 780;
inline constexpr int kWindowMinWidth = 1080;
inline constexpr int kWindowMinHeight = 660;

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// The window as it was left: its size when not maximised, its position where the desktop tells one (not on
// Wayland), and whether it was maximised.
struct WindowPlacement {
  int width = kWindowWidth;
  int height = kWindowHeight;
  std::optional<ScreenPoint> position;
  bool maximized = false;
  bool operator==(const WindowPlacement&) const = default;
};

// The window as it opens on the screens present.
struct FittedWindow {
  int minWidth = kWindowMinWidth;
  int minHeight = kWindowMinHeight;
  int width = kWindowWidth;
  int height = kWindowHeight;
  std::optional<ScreenPoint> position;  // none: the desktop places it
  bool maximized = false;
  bool operator==(const FittedWindow&) const = default;
};

// Fits the stored placement (or the configured size) to the work areas of the monitors present. The window goes to
// the work area its stored rectangle overlaps most, else to `primary`; it never exceeds that area, so its own title
// bar stays reachable, and a work area smaller than the minimum size becomes the minimum. A stored position is kept
// only inside that area, moved as little as needed. No work area at all leaves the configured sizes.
FittedWindow fit_window(const std::optional<WindowPlacement>& stored, std::span<const ScreenRect> workAreas,
                        std::size_t primary);

// The file's JSON form: {"width":…,"height":…,"x":…,"y":…,"maximized":…}, x and y only with a position. A text that
// is not that (sizes of 1 to 100000, positions within ±1000000) is none.
std::optional<WindowPlacement> parse_window_placement(std::string_view text);
std::string window_placement_json(const WindowPlacement& placement);

}  // namespace velmora::platform
