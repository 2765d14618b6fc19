#include "platform/log_file.h"

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/windows/file_handles.h"

namespace velmora::platform {
namespace {

// The log on Windows: each batch of lines is one append to a file opened for appending only, never through a
// reparse point (a link or junction at its name is left alone and the lines are lost).
class WindowsLogFile : public LogFile {
 public:
  WindowsLogFile(std::filesystem::path file, std::size_t rotateAt) : file_(std::move(file)), rotateAt_(rotateAt) {}

  void append(std::string_view lines) override {
    std::lock_guard guard(lock_);
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    WIN32_FILE_ATTRIBUTE_DATA existing{};
    if (::GetFileAttributesExW(file_.c_str(), GetFileExInfoStandard, &existing) &&
        !(existing.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      const auto size = (static_cast<std::uint64_t>(existing.nFileSizeHigh) << 32) | existing.nFileSizeLow;
      if (size > 0 && size + lines.size() > rotateAt_) {
        std::filesystem::path old = file_;
        old += ".1";
        ::MoveFileExW(file_.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
      }
    }
    OwnedHandle handle(::CreateFileW(file_.c_str(), FILE_APPEND_DATA,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) return;
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle.get(), &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
      return;
    }
    (void)write_all(handle.get(), lines);
  }

  std::filesystem::path file() const override { return file_; }

 private:
  const std::filesystem::path file_;
  const std::size_t rotateAt_;
  std::mutex lock_;
};

}  // namespace

std::unique_ptr<LogFile> open_log_file(const std::filesystem::path& file, std::size_t rotateAt) {
  return std::make_unique<WindowsLogFile>(file, rotateAt);
}

}  // namespace velmora::platform
