#include "mods/clear_cache.h"

#include <vector>

#include "base/errors.h"
#include "platform/file_roots.h"

namespace velmora {
namespace {

bool is_real_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

// The bytes of every file below `folder`; links count with their own size (the length of what they name) and are
// not followed.
std::uintmax_t bytes_below(const std::filesystem::path& folder) {
  std::uintmax_t total = 0;
  std::error_code error;
  std::filesystem::recursive_directory_iterator entries(folder, error);
  for (auto it = entries; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code entryError;
    if (it->is_symlink(entryError)) {
      total += std::filesystem::read_symlink(it->path(), entryError).native().size();
    } else if (it->is_regular_file(entryError)) {
      const std::uintmax_t size = it->file_size(entryError);
      if (!entryError) total += size;
    }
  }
  return total;
}

}  // namespace

Result<Json> clear_cache(AppState& app) {
  if (auto closed = require_game_closed(app); !closed) return std::move(closed).error();
  std::vector<std::filesystem::path> candidates = {app.folders.thumbnails()};
  std::error_code error;
  // A link anywhere below the root would lead the deletion out of the launcher's folders: a linked profiles
  // folder or profile is passed over like a linked cache.
  if (is_real_folder(app.folders.profiles())) {
    std::filesystem::directory_iterator profiles(app.folders.profiles(), error);
    for (auto it = profiles; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      if (!is_real_folder(it->path())) continue;
      candidates.push_back(it->path() / "Cache");
      candidates.push_back(it->path() / ".mods-download");
    }
  }
  std::uintmax_t freed = 0;
  for (const std::filesystem::path& candidate : candidates) {
    if (!is_real_folder(candidate)) continue;
    const std::uintmax_t size = bytes_below(candidate);
    // The deletion goes through the folder's own root, so no link on the way can lead it out.
    const std::filesystem::path& root =
        candidate == app.folders.thumbnails() ? app.folders.cacheRoot : app.folders.dataRoot;
    auto parent = platform::Folder::open_beneath(root, candidate.parent_path());
    if (!parent) return io_error(parent.error().message());
    if (auto removed = parent->remove_tree(candidate.filename()); !removed) return io_error(removed.error().message());
    freed += size;
  }
  return Json(static_cast<std::uint64_t>(freed));
}

Answer clear_cache_command(CommandContext& context) {
  AppState& app = context.app;
  return context.pools.blocking.run_and_wait([&app] { return clear_cache(app); });
}

}  // namespace velmora
