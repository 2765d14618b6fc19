#include "game/screenshot_thumbnail.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/text.h"
#include "platform/file_roots.h"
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

bool is_cached_picture(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error));
}

Result<void, std::string> write_scaled_picture(const Screenshot& screenshot, const std::filesystem::path& target,
                                               platform::FitRule fit, int jpegQuality) {
  const platform::ThumbnailRequest request{
      .format = screenshot_format(screenshot.name),
      .fit = std::move(fit),
      .jpegQuality = jpegQuality,
  };
  auto jpeg = platform::jpeg_thumbnail_of_file(screenshot.path, request);
  if (!jpeg) return err(std::move(jpeg).error());

  const std::filesystem::path folder = target.parent_path();
  if (folder.empty()) return err(std::string("Нет папки для миниатюры"));
  auto opened = platform::Folder::open_root(folder, platform::Create::yes);
  if (!opened) return err(opened.error().message());
  // A temporary file of this request's own, renamed over the target: two requests never share one.
  auto written = opened->write(target.filename(), *jpeg, platform::FileKind::sharedFile);
  if (!written) return err(written.error().message());
  return {};
}

Result<std::filesystem::path> make_thumbnail_file(const Screenshot& screenshot,
                                                  const std::filesystem::path& thumbnail) {
  if (auto made = write_scaled_picture(screenshot, thumbnail, fit_thumbnail, kThumbnailQuality); !made) {
    return thumbnail_error(std::move(made).error());
  }
  return thumbnail;
}

Result<std::filesystem::path> screenshot_thumbnail(const AppState& app, std::string_view name,
                                                   const BlockingRunner& runBlocking) {
  auto screenshot = find_screenshot(app, name);
  if (!screenshot) return std::move(screenshot).error();
  const std::filesystem::path thumbnail = app.folders.thumbnails() / path_from_text(thumbnail_file_name(*screenshot));
  if (is_cached_picture(thumbnail)) return thumbnail;
  return runBlocking([shot = std::move(*screenshot), thumbnail] { return make_thumbnail_file(shot, thumbnail); });
}

BlockingRunner on_blocking_pool(Pools& pools, std::string code) {
  return [&pools, code = std::move(code)](std::function<Result<std::filesystem::path>()> work) {
    try {
      return pools.blocking.run_and_wait(std::move(work));
    } catch (const std::exception& breakdown) {
      return Result<std::filesystem::path>(CommandError{code, breakdown.what()});
    } catch (...) {
      return Result<std::filesystem::path>(CommandError{code, "изображение не сделано"});
    }
  };
}

Answer screenshot_thumbnail_command(CommandContext& context) {
  auto name = context.args.string("name");
  if (!name) return std::move(name).error();
  auto thumbnail = screenshot_thumbnail(context.app, *name, on_blocking_pool(context.pools, "thumbnail"));
  if (!thumbnail) return std::move(thumbnail).error();
  return Json(path_text(*thumbnail));
}

}  // namespace velmora
