#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.h"

namespace velmora {

// A picture file of the game directly inside the screenshot folder.
struct Screenshot {
  std::string name;  // lossy UTF-8 of the file name
  std::string fileName;  // the system's own bytes, for opening the file
  std::filesystem::path path;
  std::int64_t modified = 0;  // whole seconds since 1970, 0 for earlier times
  std::uint64_t size = 0;
  std::optional<std::filesystem::path> thumb;
};

// The Pictures folder joined with the game's folder name; `no_pictures` when there is no Pictures folder.
Result<std::filesystem::path> screenshot_folder(const AppState& app);

// A name ending in .png, .jpg, .jpeg or .webp, ASCII letters compared in lower case.
bool is_screenshot_name(std::string_view name);

// "crc32-modified-size": the start of the name of every picture cached for one screenshot, so that a screenshot that
// is replaced or changes gets new ones. The key ends at the name's first dot.
std::string picture_cache_key(const Screenshot& screenshot);

// "crc32-modified-size.jpg".
std::string thumbnail_file_name(const Screenshot& screenshot);

// The screenshots, newest first and equal times by name, the later name first; a missing folder has none.
Result<std::vector<Screenshot>> scan_screenshots(const std::filesystem::path& folder);

// The screenshot named exactly `name` by a fresh scan: only a name the scan produced is accepted, so no other file
// can be reached through it.
Result<Screenshot> find_screenshot(const AppState& app, std::string_view name);

// The scan with every existing thumbnail filled in; cached pictures of no current screenshot are removed.
Result<std::vector<Screenshot>> list_screenshots(const AppState& app);

Json screenshot_json(const Screenshot& screenshot);

Result<void> delete_screenshot(const AppState& app, std::string_view name);
Result<void> open_screenshots_folder(const AppState& app, platform::Shell& shell);

Answer list_screenshots_command(CommandContext& context);
Answer delete_screenshot_command(CommandContext& context);
Answer open_screenshots_folder_command(CommandContext& context);

}  // namespace velmora
