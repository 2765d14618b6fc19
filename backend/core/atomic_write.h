#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/result.h"

namespace velmora {

enum class FileAccess { usual, ownerOnly };

// Leaves the target either as it was or complete with the new bytes: a sibling with the extension `tmp` is written,
// flushed and renamed over it, then the folder is flushed so the rename itself survives a crash.
Result<void, std::error_code> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                    FileAccess access = FileAccess::usual);

}  // namespace velmora
