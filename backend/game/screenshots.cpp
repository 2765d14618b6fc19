#include "game/screenshots.h"

#include <fmt/format.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "base/errors.h"
#include "base/text.h"
#include "platform/file_roots.h"
#include "platform/folder_listing.h"

namespace velmora {
namespace {

const CommandError kNoPictures{"no_pictures", "Не найдена папка изображений"};
const CommandError kNoSuchScreenshot{"bad_name", "Такого скриншота нет"};

bool ends_with_ascii_lower(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// Fails when the folder exists but cannot be listed; a missing folder is an empty list to every caller here.
Result<std::vector<platform::FolderEntry>> list_or_empty(const std::filesystem::path& folder,
                                                         platform::EntryDetails details) {
  auto entries = platform::list_folder(folder, details);
  if (entries) return std::move(*entries);
  if (entries.error() == std::errc::no_such_file_or_directory) return std::vector<platform::FolderEntry>{};
  return io_error(entries.error());
}

}  // namespace

Result<std::filesystem::path> screenshot_folder(const AppState& app) {
  if (!app.known.pictures) return kNoPictures;
  return *app.known.pictures / "Vintagestory";
}

bool is_screenshot_name(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kEndings{".png", ".jpg", ".jpeg", ".webp"};
  return std::any_of(kEndings.begin(), kEndings.end(),
                     [name](std::string_view ending) { return ends_with_ascii_lower(name, ending); });
}

std::string picture_cache_key(const Screenshot& screenshot) {
  const std::uint32_t crc = libdeflate_crc32(0, screenshot.name.data(), screenshot.name.size());
  return fmt::format("{:08x}-{}-{}", crc, screenshot.modified, screenshot.size);
}

std::string thumbnail_file_name(const Screenshot& screenshot) { return picture_cache_key(screenshot) + ".jpg"; }

Result<std::vector<Screenshot>> scan_screenshots(const std::filesystem::path& folder) {
  auto entries = list_or_empty(folder, platform::EntryDetails::sizeAndTime);
  if (!entries) return std::move(entries).error();
  std::vector<Screenshot> screenshots;
  screenshots.reserve(entries->size());
  for (auto& entry : *entries) {
    if (entry.kind != platform::FolderEntry::Kind::regular || !is_screenshot_name(entry.name)) continue;
    Screenshot shot;
    shot.name = utf8_lossy(entry.name);
    shot.path = folder / path_from_text(entry.name);
    shot.fileName = std::move(entry.name);
    shot.modified = std::max<std::int64_t>(0, entry.modifiedSeconds);
    shot.size = entry.size;
    screenshots.push_back(std::move(shot));
  }
  std::sort(screenshots.begin(), screenshots.end(), [](const Screenshot& a, const Screenshot& b) {
    if (a.modified != b.modified) return a.modified > b.modified;
    return a.name > b.name;
  });
  return screenshots;
}

Result<Screenshot> find_screenshot(const AppState& app, std::string_view name) {
  auto folder = screenshot_folder(app);
  if (!folder) return std::move(folder).error();
  auto screenshots = scan_screenshots(*folder);
  if (!screenshots) return std::move(screenshots).error();
  const auto found = std::find_if(screenshots->begin(), screenshots->end(),
                                  [name](const Screenshot& shot) { return shot.name == name; });
  if (found == screenshots->end()) return kNoSuchScreenshot;
  return std::move(*found);
}

Result<std::vector<Screenshot>> list_screenshots(const AppState& app) {
  auto folder = screenshot_folder(app);
  if (!folder) return std::move(folder).error();
  auto screenshots = scan_screenshots(*folder);
  if (!screenshots) return screenshots;

  const std::filesystem::path thumbnails = app.folders.thumbnails();
  auto existing = platform::list_folder(thumbnails, platform::EntryDetails::kindOnly);
  if (!existing) return screenshots;  // no thumbnail folder yet, or one that cannot be read: nothing to show or tidy
  auto thumbnailFolder = platform::Folder::open_beneath(app.folders.cacheRoot, thumbnails);

  std::unordered_set<std::string> wantedKeys;
  wantedKeys.reserve(screenshots->size());
  for (const auto& shot : *screenshots) wantedKeys.insert(picture_cache_key(shot));
  std::unordered_set<std::string> present;
  for (const auto& entry : *existing) {
    if (wantedKeys.contains(entry.name.substr(0, entry.name.find('.')))) {
      if (entry.kind == platform::FolderEntry::Kind::regular) present.insert(entry.name);
      continue;
    }
    // Stale pictures go; a subfolder or anything else that cannot be removed as a file stays.
    if (entry.kind != platform::FolderEntry::Kind::folder && thumbnailFolder) (void)thumbnailFolder->remove(entry.name);
  }
  for (auto& shot : *screenshots) {
    if (std::string name = thumbnail_file_name(shot); present.contains(name)) shot.thumb = thumbnails / path_from_text(name);
  }
  return screenshots;
}

Json screenshot_json(const Screenshot& screenshot) {
  Json record = Json::object();
  record["name"] = screenshot.name;
  record["path"] = path_text(screenshot.path);
  record["modified"] = screenshot.modified;
  record["size"] = screenshot.size;
  record["thumb"] = screenshot.thumb ? Json(path_text(*screenshot.thumb)) : Json(nullptr);
  return record;
}

Result<void> delete_screenshot(const AppState& app, std::string_view name) {
  // Refused before any path is built: nothing but a plain screenshot name directly inside the folder.
  if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos ||
      name.find("..") != std::string_view::npos || !is_screenshot_name(name)) {
    return kNoSuchScreenshot;
  }
  auto folder = screenshot_folder(app);
  if (!folder) return std::move(folder).error();
  auto pictures = platform::Folder::open_root(*folder);
  if (!pictures) return io_error(pictures.error().code);
  // Only a file (or a link itself) is removed: an empty folder that happens to carry a picture's name stays.
  auto type = pictures->type(std::string(name));
  if (!type) return io_error(type.error().code);
  if (*type == platform::EntryType::folder) return io_error(std::make_error_code(std::errc::is_a_directory));
  auto removed = pictures->remove(std::string(name));
  if (!removed) return io_error(removed.error().code);
  if (!*removed) return io_error(std::make_error_code(std::errc::no_such_file_or_directory));
  return {};
}

Result<void> open_screenshots_folder(const AppState& app, platform::Shell& shell) {
  auto folder = screenshot_folder(app);
  if (!folder) return std::move(folder).error();
  if (auto made = platform::Folder::open_root(*folder, platform::Create::yes); !made) {
    return io_error(made.error().code);
  }
  if (auto opened = shell.open(path_text(*folder)); !opened) return CommandError{"open_failed", opened.error()};
  return {};
}

Answer list_screenshots_command(CommandContext& context) {
  auto screenshots = list_screenshots(context.app);
  if (!screenshots) return std::move(screenshots).error();
  Json answer = Json::array();
  for (const auto& shot : *screenshots) answer.push_back(screenshot_json(shot));
  return answer;
}

Answer delete_screenshot_command(CommandContext& context) {
  auto name = context.args.string("name");
  if (!name) return std::move(name).error();
  if (auto deleted = delete_screenshot(context.app, *name); !deleted) return std::move(deleted).error();
  return Json(nullptr);
}

Answer open_screenshots_folder_command(CommandContext& context) {
  if (auto opened = open_screenshots_folder(context.app, context.shell); !opened) return std::move(opened).error();
  return Json(nullptr);
}

}  // namespace velmora
