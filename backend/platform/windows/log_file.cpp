#include "platform/log_file.h"

#include <windows.h>

#include <cstdint>
#include <ctime>

#include "platform/windows/file_handles.h"

namespace velmora::platform {

std::tm local_time(std::time_t time) {
  std::tm local{};
  ::localtime_s(&local, &time);
  return local;
}

void append_log_lines(const std::filesystem::path& file, const std::string& lines, std::size_t rotateAt) {
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  WIN32_FILE_ATTRIBUTE_DATA existing{};
  if (::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &existing) &&
      !(existing.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    const auto size = (static_cast<std::uint64_t>(existing.nFileSizeHigh) << 32) | existing.nFileSizeLow;
    if (size > 0 && size + lines.size() > rotateAt) {
      std::filesystem::path old = file;
      old += ".1";
      ::MoveFileExW(file.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  }
  // Opened for appending only: every write lands at the end, whoever else appends.
  OwnedHandle handle(::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return;
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle.get(), &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    return;
  }
  (void)write_all(handle.get(), lines);
}

}  // namespace velmora::platform
