#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace velmora {

// Settings files of the launcher and the game are small; anything larger is not one of them.
inline constexpr size_t kSettingsFileLimit = size_t{4} << 20;
inline constexpr size_t kWholeFileLimit = size_t{64} << 20;

// The whole content of a regular file of at most `maxBytes`. A link at the file's name is refused
// (FileAccessError::link), as are a FIFO, a device or a folder, at once and without blocking; a larger file is
// refused; the error carries the reason.
Result<std::string, std::error_code> read_file_bytes(const std::filesystem::path& file,
                                                     size_t maxBytes = kWholeFileLimit);

// A regular file's content (a link at its name refused) handed over in pieces of at most `pieceBytes`, never more than its size at opening;
// for files too large to hold whole. `piece` answers false to stop early.
Result<void, std::error_code> read_file_in_pieces(const std::filesystem::path& file, size_t pieceBytes,
                                                  const std::function<bool(std::string_view)>& piece);

}  // namespace velmora
