#pragma once

#include <filesystem>
#include <string_view>

#include "core/command.h"
#include "game/screenshot_thumbnail.h"
#include "platform/pictures.h"

namespace velmora {

inline constexpr int kViewQuality = 90;
// A side of the viewer's picture is never asked to be smaller or larger than this, whatever screen the page names.
inline constexpr int kMinViewSide = 1024;
inline constexpr int kMaxViewSide = 8192;

// The box the viewer's picture is fitted into: twice the screen (in device pixels) on each side, within the bounds
// above. A screen size that is not a positive number counts as the smallest.
platform::PictureSize view_bound(double screenWidth, double screenHeight);

// A picture of `source` size fitted into `bound`, never enlarged; each side rounded and at least 1.
platform::PictureSize fit_into(platform::PictureSize source, platform::PictureSize bound);

// "crc32-modified-size.WIDTHxHEIGHT.jpg": the screenshot fitted into that bound, beside its thumbnail.
std::string view_file_name(const Screenshot& screenshot, platform::PictureSize bound);

// The picture the viewer shows for the screenshot named exactly `name`: the screenshot itself when it fits into
// `bound`, otherwise a copy fitted into it, made once and cached beside the thumbnails. A picture too large to
// decode fails with code `picture` and a message that says so.
Result<std::filesystem::path> screenshot_view(const AppState& app, std::string_view name,
                                              platform::PictureSize bound, const BlockingRunner& runBlocking);

Answer screenshot_view_command(CommandContext& context);

}  // namespace velmora
