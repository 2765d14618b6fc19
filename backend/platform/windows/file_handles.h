#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "platform/file_system.h"
#include "platform/windows/system_error.h"

namespace velmora::platform {

// Opens a regular file for writing (`disposition` as CreateFileW takes it) without ever following a link or a
// junction at its name: a reparse point, a folder, a device or a pipe is refused as FileReadError::notRegularFile.
Result<OwnedHandle, std::error_code> open_regular_for_writing(const std::filesystem::path& file, DWORD disposition,
                                                              DWORD flags);

// Opens a regular file for reading; links are followed unless `followLinks` is false, when a reparse point at the
// name is refused like any other non-regular file.
Result<OwnedHandle, std::error_code> open_regular_for_reading(const std::filesystem::path& file, bool followLinks);

// The C runtime's descriptor owning the handle, which the portable FileHandle carries.
Result<FileHandle, std::error_code> descriptor_of(OwnedHandle handle);
// The handle behind a descriptor, still owned by it.
HANDLE handle_of(int descriptor);

// 100-nanosecond ticks since 1601-01-01 UTC as whole seconds since 1970, rounded down.
std::int64_t unix_seconds(const FILETIME& time);

Result<void, std::error_code> write_all(HANDLE file, std::string_view bytes);
Result<std::size_t, std::error_code> read_some(HANDLE file, char* into, std::size_t size);

// The whole content of the open regular file, at most `maxBytes` (FileReadError::tooLarge otherwise).
Result<std::string, std::error_code> read_whole(HANDLE file, std::size_t maxBytes);

// The open regular file's last `lastBytes` bytes (all of it when smaller), handed to `piece` at most `pieceBytes`
// at a time and never more than its size now; `piece` answers false to stop early.
Result<void, std::error_code> read_tail(HANDLE file, std::size_t lastBytes, std::size_t pieceBytes,
                                        const std::function<bool(std::string_view)>& piece);

// Renames `from` over `to` (MOVEFILE_REPLACE_EXISTING, written through), trying again for a short while when another
// program (a virus scanner, an indexer) holds the target open for a moment; false with the last error set otherwise.
bool replace_by_rename(const std::wstring& from, const std::wstring& to);

}  // namespace velmora::platform
