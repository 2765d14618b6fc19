#include "platform/shared_output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"

namespace velmora::platform {

Result<SharedOutputFile, std::error_code> SharedOutputFile::create(const std::filesystem::path& file, FileKind kind) {
  // Close-on-exec on both: only the child they are handed to may keep them, not one started at the same time.
  // Never through a link, and never waiting on a FIFO planted under the file's name.
  auto first = open_file_for_writing(file, ExistingFile::emptied, mode_for(kind, false));
  if (!first) return first.error();
  const int second = ::fcntl(first->get(), F_DUPFD_CLOEXEC, 0);
  if (second < 0) return std::error_code(errno, std::system_category());
  return SharedOutputFile(first->release(), second);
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
