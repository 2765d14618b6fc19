#include "platform/windows/file_handles.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>

namespace velmora::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A folder cannot be opened as a file: the system answers "access denied", which would hide the real reason.
std::error_code opening_error(const std::filesystem::path& file) {
  const DWORD error = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return FileReadError::notRegularFile;
  }
  return windows_error(error);
}

Result<OwnedHandle, std::error_code> keep_if_regular(OwnedHandle handle, bool refuseReparsePoints) {
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK) return std::error_code(FileReadError::notRegularFile);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle.get(), &information)) return last_windows_error();
  DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  if (refuseReparsePoints) refused |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (information.dwFileAttributes & refused) return std::error_code(FileReadError::notRegularFile);
  return handle;
}

}  // namespace

Result<OwnedHandle, std::error_code> open_regular_for_writing(const std::filesystem::path& file, DWORD disposition,
                                                              DWORD flags) {
  OwnedHandle handle(::CreateFileW(file.c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr));
  if (!handle) return opening_error(file);
  return keep_if_regular(std::move(handle), true);
}

Result<OwnedHandle, std::error_code> open_regular_for_reading(const std::filesystem::path& file, bool followLinks) {
  OwnedHandle handle(::CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
  if (!handle) return opening_error(file);
  return keep_if_regular(std::move(handle), !followLinks);
}

Result<FileHandle, std::error_code> descriptor_of(OwnedHandle handle) {
  const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_BINARY);
  if (descriptor < 0) return std::make_error_code(std::errc::too_many_files_open);
  handle.release();
  return FileHandle(descriptor);
}

HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

Result<void, std::error_code> write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) return last_windows_error();
    if (written == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(written);
  }
  return {};
}

Result<std::size_t, std::error_code> read_some(HANDLE file, char* into, std::size_t size) {
  DWORD got = 0;
  if (!::ReadFile(file, into, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return std::size_t{0};
    return windows_error(error);
  }
  return std::size_t{got};
}

}  // namespace velmora::platform
