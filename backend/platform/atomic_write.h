#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "platform/file_system.h"

namespace velmora {

enum class FileAccess { usual, ownerOnly };

// Leaves the target either as it was or complete with the new bytes, however many threads and processes write it
// at once (the last rename wins): each write goes to a temporary file of its own in the target's folder, which is
// flushed and renamed over the target, then the folder is flushed so the rename itself survives a crash. A link at
// the target is replaced by the file, never written through.
Result<void, std::error_code> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                    FileAccess access = FileAccess::usual);

// The same write for content too large to hold in memory, handed over piece by piece; the content's error leaves
// the target as it was.
Result<void, std::error_code> write_file_atomically_streamed(const std::filesystem::path& target,
                                                             const platform::ContentWriter& content,
                                                             FileAccess access = FileAccess::usual);

}  // namespace velmora
