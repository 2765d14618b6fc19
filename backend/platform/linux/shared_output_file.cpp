#include "platform/shared_output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::platform {

Result<SharedOutputFile, std::error_code> SharedOutputFile::create(const std::filesystem::path& file) {
  // Close-on-exec on both: only the child they are handed to may keep them, not one started at the same time.
  const int first = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (first < 0) return std::error_code(errno, std::system_category());
  const int second = ::fcntl(first, F_DUPFD_CLOEXEC, 0);
  if (second < 0) {
    const std::error_code error(errno, std::system_category());
    ::close(first);
    return error;
  }
  return SharedOutputFile(first, second);
}

SharedOutputFile::SharedOutputFile(SharedOutputFile&& other) noexcept : first_(other.first_), second_(other.second_) {
  other.first_ = -1;
  other.second_ = -1;
}

SharedOutputFile::~SharedOutputFile() {
  if (first_ >= 0) ::close(first_);
  if (second_ >= 0) ::close(second_);
}

}  // namespace velmora::platform
