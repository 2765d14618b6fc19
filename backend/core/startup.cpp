#include "core/startup.h"

#include "game/game_folder.h"

namespace velmora {

Result<std::unique_ptr<AppState>, std::string> start_up(const std::optional<std::filesystem::path>& deploymentOverride,
                                                         const platform::KnownFolders& known) {
  auto deployment = load_deployment(deploymentOverride);
  if (!deployment) return err(std::move(deployment).error());
  Settings settings = load_settings(launcher_folders(known).settingsFile());
  correct_selected_server(deployment->servers, settings);
  settings.gamePath = discover_game_folder(settings.gamePath, known);
  return std::make_unique<AppState>(std::move(*deployment), known, std::move(settings));
}

}  // namespace velmora
