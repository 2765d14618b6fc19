#pragma once

#include <string>

#include "core/command.h"

namespace velmora {

Result<Json> select_server(AppState& app, const std::string& id, bool proxy);
Result<Json> set_server_password(AppState& app, const std::string& id, const std::string& password);

Answer select_server_command(CommandContext& context);
Answer set_server_password_command(CommandContext& context);

}  // namespace velmora
