#include "core/app_state.h"

namespace velmora {

AppState::AppState(Deployment deployment_, platform::KnownFolders known_, Settings settings_)
    : deployment(std::move(deployment_)),
      servers(deployment.servers),
      known(std::move(known_)),
      folders(launcher_folders(known)),
      settings(std::move(settings_)) {}

Settings AppState::copy_settings() {
  std::lock_guard guard(settingsLock);
  return settings;
}

std::optional<std::string> AppState::copy_running_server() {
  std::lock_guard guard(runningServerLock);
  return runningServer;
}

}  // namespace velmora
