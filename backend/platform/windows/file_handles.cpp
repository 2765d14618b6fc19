#include "platform/windows/file_handles.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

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

std::int64_t unix_seconds(const FILETIME& time) {
  const auto ticks = static_cast<std::int64_t>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  constexpr std::int64_t kEpochDifference = 11'644'473'600;
  const std::int64_t seconds = ticks / kTicksPerSecond - (ticks % kTicksPerSecond < 0 ? 1 : 0);
  return seconds - kEpochDifference;
}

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

Result<std::string, std::error_code> read_whole(HANDLE file, std::size_t maxBytes) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) return last_windows_error();
  if (size.QuadPart > 0 && static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    return std::error_code(FileReadError::tooLarge);
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  std::string buffer(1 << 16, '\0');
  for (;;) {
    auto got = read_some(file, buffer.data(), buffer.size());
    if (!got) return got.error();
    if (*got == 0) return bytes;
    if (bytes.size() + *got > maxBytes) return std::error_code(FileReadError::tooLarge);
    bytes.append(buffer.data(), *got);
  }
}

Result<void, std::error_code> read_tail(HANDLE file, std::size_t lastBytes, std::size_t pieceBytes,
                                        const std::function<bool(std::string_view)>& piece) {
  LARGE_INTEGER fileSize{};
  if (!::GetFileSizeEx(file, &fileSize)) return last_windows_error();
  const std::size_t size = fileSize.QuadPart > 0 ? static_cast<std::size_t>(fileSize.QuadPart) : 0;
  std::size_t left = std::min(size, lastBytes);
  if (left < size) {
    LARGE_INTEGER start{};
    start.QuadPart = static_cast<LONGLONG>(size - left);
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return last_windows_error();
  }
  std::string buffer(std::max<std::size_t>(1, std::min(pieceBytes, left)), '\0');
  while (left > 0) {
    auto got = read_some(file, buffer.data(), std::min(buffer.size(), left));
    if (!got) return got.error();
    if (*got == 0) break;
    left -= *got;
    if (!piece(std::string_view(buffer.data(), *got))) break;
  }
  return {};
}

bool replace_by_rename(const std::wstring& from, const std::wstring& to) {
  // Scanners and indexers hold a fresh file for a few seconds at worst; the pause grows so a long hold costs few tries.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (auto pause = std::chrono::milliseconds(5);; pause = std::min(pause * 2, std::chrono::milliseconds(100))) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace velmora::platform
