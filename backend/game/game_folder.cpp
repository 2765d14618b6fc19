#include "game/game_folder.h"

#include "core/app_view.h"
#include "core/errors.h"
#include "core/text.h"

namespace velmora {
namespace {

bool is_regular_file_followed(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && !error;
}

}  // namespace

bool is_game_folder(const std::filesystem::path& folder) {
  return is_regular_file_followed(folder / "Vintagestory.exe") && is_regular_file_followed(folder / "VintagestoryAPI.dll");
}

std::vector<std::filesystem::path> game_folder_candidates(const platform::KnownFolders& known) {
  std::vector<std::filesystem::path> candidates;
  if (known.roamingAppData) candidates.push_back(*known.roamingAppData / "Vintagestory");
  if (known.localAppData) candidates.push_back(*known.localAppData / "Programs" / "Vintage Story");
  if (known.programFiles) candidates.push_back(*known.programFiles / "Vintagestory");
  if (known.programFilesX86) candidates.push_back(*known.programFilesX86 / "Vintagestory");
  return candidates;
}

std::optional<std::string> discover_game_folder(const std::optional<std::string>& stored,
                                                const platform::KnownFolders& known) {
  if (stored && is_game_folder(*stored)) return stored;
  for (const std::filesystem::path& candidate : game_folder_candidates(known)) {
    if (is_game_folder(candidate)) return path_text(candidate);
  }
  return std::nullopt;
}

Answer choose_game_folder_command(CommandContext& context) {
  platform::PickedPath picked = context.shell.pick_folder("Папка с Vintage Story");
  if (!picked) return io_error(std::move(picked).error());
  if (!picked->has_value()) return build_app_view(context.app);

  const std::filesystem::path& folder = **picked;
  const std::string folderText = path_text(folder);
  if (!is_game_folder(folder)) {
    return CommandError{"not_game_dir", "В папке " + folderText + " нет файлов Vintage Story"};
  }
  {
    std::lock_guard guard(context.app.settingsLock);
    context.app.settings.gamePath = folderText;
    if (auto saved = save_settings(context.app.folders.settingsFile(), context.app.settings); !saved) {
      return io_error(saved.error());
    }
  }
  return build_app_view(context.app);
}

}  // namespace velmora
