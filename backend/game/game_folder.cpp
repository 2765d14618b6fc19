#include "game/game_folder.h"

#include "base/errors.h"
#include "base/text.h"
#include "core/app_view.h"

namespace velmora {
namespace {

bool is_regular_file_followed(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && !error;
}

// The folder as an absolute path whose text is exactly its name: settings.json stores paths as JSON text, and a name
// that is not UTF-8 would come back as another, non-existent path.
std::optional<std::filesystem::path> storable_folder(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(folder, error).lexically_normal();
  if (error || !is_valid_utf8(path_bytes(full))) return std::nullopt;
  return full;
}

}  // namespace

bool is_game_folder(const std::filesystem::path& folder) {
  // The game is started and probed from its own folder, where a relative path would mean something else.
  if (!folder.is_absolute()) return false;
  // The system reads a path only up to a NUL: a stored text holding one would pass for the folder before it.
  if (folder.native().find(std::filesystem::path::value_type{}) != std::filesystem::path::string_type::npos) return false;
  return is_regular_file_followed(folder / "Vintagestory.exe") && is_regular_file_followed(folder / "VintagestoryAPI.dll");
}

std::vector<std::filesystem::path> game_folder_candidates(const platform::KnownFolders& known) {
  std::vector<std::filesystem::path> candidates;
  const auto add = [&](const std::filesystem::path& candidate) {
    if (auto storable = storable_folder(candidate)) candidates.push_back(std::move(*storable));
  };
  if (known.roamingAppData) add(*known.roamingAppData / "Vintagestory");
  if (known.localAppData) add(*known.localAppData / "Programs" / "Vintage Story");
  if (known.programFiles) add(*known.programFiles / "Vintagestory");
  if (known.programFilesX86) add(*known.programFilesX86 / "Vintagestory");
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

  const std::optional<std::filesystem::path> storable = storable_folder(**picked);
  if (!storable) {
    return CommandError{"not_game_dir", "Путь " + path_text(**picked) +
                                            " содержит символы не в UTF-8, такую папку нельзя сохранить. "
                                            "Переименуйте папку и выберите её снова"};
  }
  const std::filesystem::path& folder = *storable;
  const std::string folderText = path_text(folder);
  if (!is_game_folder(folder)) {
    return CommandError{"not_game_dir", "В папке " + folderText + " нет файлов Vintage Story"};
  }
  auto saved = context.app.change_settings([&](Settings& settings) { settings.gamePath = folderText; });
  if (!saved) return io_error(saved.error());
  return build_app_view(context.app);
}

}  // namespace velmora
