#include "game/screenshot_thumbnail.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/text.h"
#include "platform/file_system.h"

namespace velmora {
namespace {

CommandError thumbnail_error(std::string text) { return {"thumbnail", std::move(text)}; }

}  // namespace

platform::PictureSize fit_thumbnail(platform::PictureSize source) {
  const double ratio = std::min(static_cast<double>(kThumbnailWidth) / source.width,
                                static_cast<double>(kThumbnailHeight) / source.height);
  const auto side = [ratio](int length) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(length) * ratio)));
  };
  return {side(source.width), side(source.height)};
}

platform::PictureFormat screenshot_format(std::string_view name) {
  std::string lower(name.substr(name.size() - std::min<size_t>(name.size(), 5)));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (lower.ends_with(".png")) return platform::PictureFormat::png;
  if (lower.ends_with(".webp")) return platform::PictureFormat::webp;
  return platform::PictureFormat::jpeg;
}

Result<std::filesystem::path> make_thumbnail_file(const Screenshot& screenshot,
                                                  const std::filesystem::path& thumbnail) {
  const platform::ThumbnailRequest request{
      .format = screenshot_format(screenshot.name),
      .fit = fit_thumbnail,
      .jpegQuality = kThumbnailQuality,
  };
  auto jpeg = platform::jpeg_thumbnail_of_file(screenshot.path, request);
  if (!jpeg) return thumbnail_error(std::move(jpeg).error());

  const std::filesystem::path folder = thumbnail.parent_path();
  if (folder.empty()) return thumbnail_error("Нет папки для миниатюры");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return thumbnail_error(error.message());

  // A temporary file of this request's own, renamed over the thumbnail: two requests never share one.
  if (auto written = platform::replace_file(thumbnail, *jpeg, false); !written) {
    return thumbnail_error(written.error().message());
  }
  return thumbnail;
}

Result<std::filesystem::path> screenshot_thumbnail(const AppState& app, std::string_view name,
                                                   const BlockingRunner& runBlocking) {
  auto folder = screenshot_folder(app);
  if (!folder) return std::move(folder).error();
  auto screenshots = scan_screenshots(*folder);
  if (!screenshots) return std::move(screenshots).error();
  // Only a name the scan produced is accepted, so no other file can be reached through it.
  const auto found = std::find_if(screenshots->begin(), screenshots->end(),
                                  [name](const Screenshot& shot) { return shot.name == name; });
  if (found == screenshots->end()) return CommandError{"bad_name", "Такого скриншота нет"};

  const std::filesystem::path thumbnail = app.folders.thumbnails() / thumbnail_file_name(*found);
  std::error_code error;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(thumbnail, error))) return thumbnail;
  const Screenshot screenshot = *found;
  return runBlocking([screenshot, thumbnail] { return make_thumbnail_file(screenshot, thumbnail); });
}

Answer screenshot_thumbnail_command(CommandContext& context) {
  auto name = context.args.string("name");
  if (!name) return std::move(name).error();
  const BlockingRunner onBlockingPool = [&context](std::function<Result<std::filesystem::path>()> work) {
    try {
      return context.pools.blocking.run_and_wait(std::move(work));
    } catch (const std::exception& breakdown) {
      return Result<std::filesystem::path>(thumbnail_error(breakdown.what()));
    } catch (...) {
      return Result<std::filesystem::path>(thumbnail_error("миниатюра не сделана"));
    }
  };
  auto thumbnail = screenshot_thumbnail(context.app, *name, onBlockingPool);
  if (!thumbnail) return std::move(thumbnail).error();
  return Json(path_text(*thumbnail));
}

}  // namespace velmora
