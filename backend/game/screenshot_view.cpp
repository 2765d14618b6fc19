#include "game/screenshot_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace velmora {
namespace {

CommandError view_error(std::string_view text) {
  return {"picture", fmt::format("Не удалось показать скриншот: {}", text)};
}

int view_side(double screenSide) {
  if (!std::isfinite(screenSide) || screenSide <= 0) return kMinViewSide;
  return static_cast<int>(std::clamp(std::round(2 * screenSide), double{kMinViewSide}, double{kMaxViewSide}));
}

}  // namespace

platform::PictureSize view_bound(double screenWidth, double screenHeight) {
  return {view_side(screenWidth), view_side(screenHeight)};
}

platform::PictureSize fit_into(platform::PictureSize source, platform::PictureSize bound) {
  const double ratio = std::min({1.0, static_cast<double>(bound.width) / source.width,
                                 static_cast<double>(bound.height) / source.height});
  const auto side = [ratio](int length) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(length) * ratio)));
  };
  return {side(source.width), side(source.height)};
}

std::string view_file_name(const Screenshot& screenshot, platform::PictureSize bound) {
  return fmt::format("{}.{}x{}.jpg", picture_cache_key(screenshot), bound.width, bound.height);
}

Result<std::filesystem::path> screenshot_view(const AppState& app, std::string_view name,
                                              platform::PictureSize bound, const BlockingRunner& runBlocking) {
  auto screenshot = find_screenshot(app, name);
  if (!screenshot) return std::move(screenshot).error();
  const std::filesystem::path view = app.folders.thumbnails() / path_from_text(view_file_name(*screenshot, bound));
  if (is_cached_picture(view)) return view;
  return runBlocking([shot = std::move(*screenshot), view, bound]() -> Result<std::filesystem::path> {
    // The header alone tells whether the screenshot itself may be shown, and refuses one too large to decode.
    auto size = platform::picture_size_of_file(shot.path, screenshot_format(shot.name));
    if (!size) return view_error(size.error());
    if (fit_into(*size, bound) == *size) return shot.path;
    const auto fit = [bound](platform::PictureSize source) { return fit_into(source, bound); };
    if (auto made = write_scaled_picture(shot, view, fit, kViewQuality); !made) return view_error(made.error());
    return view;
  });
}

Answer screenshot_view_command(CommandContext& context) {
  auto name = context.args.string("name");
  if (!name) return std::move(name).error();
  auto width = context.args.number("width");
  if (!width) return std::move(width).error();
  auto height = context.args.number("height");
  if (!height) return std::move(height).error();
  auto view = screenshot_view(context.app, *name, view_bound(*width, *height),
                              on_blocking_pool(context.pools, "picture"));
  if (!view) return std::move(view).error();
  return Json(path_text(*view));
}

}  // namespace velmora
