#include "app/startup.h"

#include "base/log.h"
#include "game/game_folder.h"
#include "game/version_probe.h"
#include "platform/log_file.h"
#include "platform/self_update.h"
#include "platform/system_info.h"
#include "site/minisign.h"

namespace velmora {

std::unique_ptr<AppState> assemble_app_state(Deployment deployment, platform::KnownFolders known, Settings settings) {
  auto app = std::make_unique<AppState>(std::move(deployment), std::move(known), std::move(settings));
  app->gameVersion = cached_game_version;
  if (auto tree = platform::locate_update_tree()) {
    app->updateTree = std::move(*tree);
  } else {
    app->noSelfUpdateReason = std::move(tree).error();
  }
  return app;
}

void start_launcher_log(const AppState& app) {
  auto log = std::make_shared<LauncherLog>(
      platform::open_log_file(launcher_log_file(platform::user_state_folder(), app.folders.dataRoot)));
  app.settings.with([&log](const Settings& settings) {
    for (const auto& [server, password] : settings.serverPasswords) log->forget(password);
  });
  set_launcher_log(std::move(log));
}

Result<Deployment, std::string> load_checked_deployment(const std::optional<std::filesystem::path>& overrideFile) {
  auto deployment = load_deployment(overrideFile);
  if (!deployment) return deployment;
  // A key that cannot be read would only show when the first update is refused, long after the deployment was made.
  if (auto key = parse_minisign_public_key(deployment->updatePublicKey); !key) {
    const std::string where = overrideFile ? "VELMORA_DEPLOYMENT (" + overrideFile->string() + "): " : "";
    return err(where + "updatePublicKey: не читается как открытый ключ minisign: " + key.error());
  }
  return deployment;
}

Result<std::unique_ptr<AppState>, std::string> start_up(const std::optional<std::filesystem::path>& deploymentOverride,
                                                         const platform::KnownFolders& known) {
  auto deployment = load_checked_deployment(deploymentOverride);
  if (!deployment) return err(std::move(deployment).error());
  Settings settings = load_settings(launcher_folders(known).settingsFile());
  correct_selected_server(deployment->servers, settings);
  settings.gamePath = discover_game_folder(settings.gamePath, known);
  return assemble_app_state(std::move(*deployment), known, std::move(settings));
}

}  // namespace velmora
