#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "core/result.h"

namespace velmora {

// The whole content of a file; the error carries the system's reason when it cannot be read.
Result<std::string, std::error_code> read_file_bytes(const std::filesystem::path& file);

}  // namespace velmora
