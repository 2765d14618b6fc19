#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/command.h"
#include "game/screenshots.h"
#include "platform/pictures.h"

namespace velmora {

inline constexpr int kThumbnailWidth = 480;
inline constexpr int kThumbnailHeight = 300;
inline constexpr int kThumbnailQuality = 82;

// Scaled by the one ratio that fits the picture into 480 × 300 (small pictures grow), each side rounded to the
// nearest integer and at least 1.
platform::PictureSize fit_thumbnail(platform::PictureSize source);

// The decoder a screenshot's extension asks for.
platform::PictureFormat screenshot_format(std::string_view name);

// True when a regular file (not a link) is cached at `file`.
bool is_cached_picture(const std::filesystem::path& file);

// Decodes one screenshot, scales it to the size `fit` answers and writes it as a JPEG to `target` through the one
// atomic write, creating the folder first. The error is the decoder's, the system's or "Нет папки для миниатюры".
Result<void, std::string> write_scaled_picture(const Screenshot& screenshot, const std::filesystem::path& target,
                                               platform::FitRule fit, int jpegQuality);

// Decodes, fits and encodes one screenshot into `thumbnail`. Each call writes its own temporary file beside the
// thumbnail and renames it into place, so two calls for one screenshot never write into one file.
Result<std::filesystem::path> make_thumbnail_file(const Screenshot& screenshot,
                                                  const std::filesystem::path& thumbnail);

// The thumbnail of the screenshot named exactly `name`, made when it does not exist yet. `runBlocking` runs the
// picture work off the calling task.
using BlockingRunner = std::function<Result<std::filesystem::path>(std::function<Result<std::filesystem::path>()>)>;
// Runs picture work on the blocking pool while the task waits; a breakdown of that work is the error `code`.
BlockingRunner on_blocking_pool(Pools& pools, std::string code);

Result<std::filesystem::path> screenshot_thumbnail(const AppState& app, std::string_view name,
                                                   const BlockingRunner& runBlocking);

Answer screenshot_thumbnail_command(CommandContext& context);

}  // namespace velmora
