#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "platform/file_roots.h"
#include "platform/file_system.h"

namespace velmora {

// Leaves the target either as it was or complete with the new bytes, however many threads and processes write it
// at once (the last rename wins): each write goes to a temporary file of its own in the target's folder, which is
// flushed and renamed over the target, then the folder is flushed so the rename itself survives a crash. The
// target's folder is taken as it is (made when missing, with the kind's folder mode); a link or a FIFO at the
// target's own name is replaced by the file, never written through. The file gets the mode its kind asks for
// (FileKind), or the stricter mode of the file it replaces.
Result<void, std::error_code> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                    platform::FileKind kind);

// The same write for content too large to hold in memory, handed over piece by piece; the content's error leaves
// the target as it was.
Result<void, std::error_code> write_file_atomically_streamed(const std::filesystem::path& target,
                                                             const platform::ContentWriter& content,
                                                             platform::FileKind kind);

}  // namespace velmora
