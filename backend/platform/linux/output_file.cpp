#include "platform/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_system.h"

namespace velmora::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

Result<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& file) {
  // A link planted under a downloaded file's name must not redirect the write elsewhere, nor a FIFO stop it.
  auto opened = open_file_for_writing(file, ExistingFile::emptied, 0644);
  if (!opened) return err(opened.error());
  return OutputFile(opened->release());
}

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void, std::error_code> OutputFile::write(std::span<const char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void, std::error_code> OutputFile::flush_and_close() {
  if (::fsync(fd_) != 0) return last_error();
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return last_error();
  return {};
}

}  // namespace velmora::platform
