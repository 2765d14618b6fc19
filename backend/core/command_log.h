#pragma once

#include <string_view>

#include "core/command.h"

namespace velmora {

// Records a command that answered an error: its name, the error's code and message.
void log_failed_command(std::string_view command, const Failure& failure);

}  // namespace velmora
