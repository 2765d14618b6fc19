#include "platform/window_placement.h"

#include <algorithm>

#include "base/json.h"

namespace velmora::platform {
namespace {

constexpr int kLargestSize = 100000;
constexpr int kFarthestPosition = 1000000;

long long overlap(const ScreenRect& a, const ScreenRect& b) {
  const long long width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const long long height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

std::optional<int> whole_number(const Json& object, const char* key, int low, int high) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  const auto value = found->get<long long>();
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

FittedWindow fit_window(const std::optional<WindowPlacement>& stored, std::span<const ScreenRect> workAreas,
                        std::size_t primary) {
  const WindowPlacement wanted = stored.value_or(WindowPlacement{});
  FittedWindow fitted;
  fitted.width = wanted.width;
  fitted.height = wanted.height;
  fitted.maximized = wanted.maximized;

  std::optional<ScreenRect> area;
  if (wanted.position) {
    const ScreenRect rect{wanted.position->x, wanted.position->y, wanted.width, wanted.height};
    long long best = 0;
    for (const ScreenRect& candidate : workAreas) {
      if (const long long shared = overlap(rect, candidate); shared > best) {
        best = shared;
        area = candidate;
      }
    }
  }
  const bool keepPosition = area.has_value();
  if (!area && !workAreas.empty()) area = workAreas[primary < workAreas.size() ? primary : 0];
  if (!area || area->width <= 0 || area->height <= 0) {
    fitted.width = std::max(fitted.width, fitted.minWidth);
    fitted.height = std::max(fitted.height, fitted.minHeight);
    return fitted;
  }

  fitted.minWidth = std::min(kWindowMinWidth, area->width);
  fitted.minHeight = std::min(kWindowMinHeight, area->height);
  fitted.width = std::clamp(fitted.width, fitted.minWidth, area->width);
  fitted.height = std::clamp(fitted.height, fitted.minHeight, area->height);
  if (keepPosition) {
    fitted.position = ScreenPoint{std::clamp(wanted.position->x, area->x, area->x + area->width - fitted.width),
                                  std::clamp(wanted.position->y, area->y, area->y + area->height - fitted.height)};
  } else if (stored || fitted.width < kWindowWidth || fitted.height < kWindowHeight) {
    // A window as large as the area is placed on it; the desktop could put its title bar off the screen.
    fitted.position = ScreenPoint{area->x + (area->width - fitted.width) / 2, area->y + (area->height - fitted.height) / 2};
  }
  return fitted;
}

std::optional<WindowPlacement> parse_window_placement(std::string_view text) {
  auto json = parse_json_strict(text);
  if (!json || !json->is_object()) return std::nullopt;
  WindowPlacement placement;
  const auto width = whole_number(*json, "width", 1, kLargestSize);
  const auto height = whole_number(*json, "height", 1, kLargestSize);
  if (!width || !height) return std::nullopt;
  placement.width = *width;
  placement.height = *height;
  const auto x = whole_number(*json, "x", -kFarthestPosition, kFarthestPosition);
  const auto y = whole_number(*json, "y", -kFarthestPosition, kFarthestPosition);
  if (x && y) placement.position = ScreenPoint{*x, *y};
  const auto maximized = json->find("maximized");
  placement.maximized = maximized != json->end() && maximized->is_boolean() && maximized->get<bool>();
  return placement;
}

std::string window_placement_json(const WindowPlacement& placement) {
  Json json = Json::object();
  json["width"] = placement.width;
  json["height"] = placement.height;
  if (placement.position) {
    json["x"] = placement.position->x;
    json["y"] = placement.position->y;
  }
  json["maximized"] = placement.maximized;
  return to_compact_json(json);
}

}  // namespace velmora::platform
