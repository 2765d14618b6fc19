#pragma once

#include <windows.h>

#include <cstddef>
#include <filesystem>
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

Result<void, std::error_code> write_all(HANDLE file, std::string_view bytes);
Result<std::size_t, std::error_code> read_some(HANDLE file, char* into, std::size_t size);

}  // namespace velmora::platform
