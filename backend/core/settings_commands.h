#pragma once

#include <optional>
#include <string>

#include "core/command.h"

namespace velmora {

// The partial update of update_settings: an absent or null member leaves that setting as it is.
struct SettingsPatch {
  std::optional<bool> minimizeOnLaunch;
  std::optional<std::string> launchArgs;
  std::optional<bool> embers;
};

Result<Json> update_settings(AppState& app, const SettingsPatch& patch);

Answer update_settings_command(CommandContext& context);

}  // namespace velmora
