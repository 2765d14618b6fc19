#pragma once

#include "core/command.h"

namespace velmora {

// Creates the selected server's profile Logs folder and shows it in the file manager.
Result<Json> open_logs_folder(AppState& app, platform::Shell& shell);

Answer open_logs_folder_command(CommandContext& context);

}  // namespace velmora
