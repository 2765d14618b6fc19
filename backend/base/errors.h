#pragma once

#include <string>
#include <system_error>

#include "base/result.h"

namespace velmora {

// The one place that turns a file-system or process-control failure into the command error `io`.
CommandError io_error(const std::error_code& code);
CommandError io_error(std::string message);


}  // namespace velmora
