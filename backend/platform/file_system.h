#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/result.h"

namespace velmora::platform {

// Creates or truncates `file`, writes all bytes and flushes them to the disk before closing.
Result<void, std::error_code> write_file_flushed(const std::filesystem::path& file, std::string_view bytes,
                                                 bool ownerOnly);

// Flushes a folder's entries (a rename inside it) to the disk.
Result<void, std::error_code> flush_folder(const std::filesystem::path& folder);

}  // namespace velmora::platform
