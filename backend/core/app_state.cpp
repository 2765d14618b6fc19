#include "core/app_state.h"

namespace velmora {

AppState::AppState(Deployment deployment_, platform::KnownFolders known_, Settings settings_)
    : deployment(std::move(deployment_)),
      servers(deployment.servers),
      known(std::move(known_)),
      folders(launcher_folders(known)),
      settings(std::move(settings_)) {}

Result<void, std::error_code> AppState::change_settings(const std::function<void(Settings&)>& change) {
  return settings.with([&](Settings& current) {
    change(current);
    return save_settings(folders.settingsFile(), current);
  });
}

}  // namespace velmora
