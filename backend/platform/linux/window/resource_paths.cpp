#include "platform/linux/window/resource_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace velmora::platform {
namespace {

std::optional<std::filesystem::path> real_path(const std::filesystem::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
}

bool is_plain_file(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool lies_inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
  auto [folderEnd, fileAt] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return folderEnd == folder.end() && fileAt != file.end();
}

}  // namespace

std::filesystem::path pages_folder_of(const std::filesystem::path& program) {
  const auto folder = program.parent_path();
  const auto beside = folder / "ui";
  if (is_plain_file(beside / "index.html")) return beside;
  return folder.parent_path() / "share" / "velmora" / "ui";
}

std::optional<std::filesystem::path> resolve_page_file(const std::filesystem::path& root, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string relative(path);
  relative.erase(0, relative.find_first_not_of('/'));
  if (relative.empty()) relative = "index.html";
  const auto realRoot = real_path(root);
  const auto realFile = real_path(root / relative);
  if (!realRoot || !realFile || !lies_inside(*realRoot, *realFile) || !is_plain_file(*realFile)) {
    return std::nullopt;
  }
  return realFile;
}

std::optional<std::filesystem::path> resolve_asset_file(const std::vector<std::filesystem::path>& folders,
                                                        const std::filesystem::path& requested) {
  if (!requested.is_absolute() || requested.native().find('\0') != std::string::npos) return std::nullopt;
  const auto realFile = real_path(requested);
  if (!realFile || !is_plain_file(*realFile)) return std::nullopt;
  for (const auto& folder : folders) {
    const auto realFolder = real_path(folder);
    if (realFolder && realFile->parent_path() == *realFolder) return realFile;
  }
  return std::nullopt;
}

std::string mime_type_for(const std::filesystem::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
  }};
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace velmora::platform
