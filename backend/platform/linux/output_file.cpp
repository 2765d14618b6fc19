#include "platform/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

Result<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& file) {
  // A link planted under a downloaded file's name must not redirect the write elsewhere, nor a FIFO stop it.
  auto opened = open_file_for_writing(file, ExistingFile::emptied, 0644);
  if (!opened) return err(opened.error());
  return OutputFile(std::move(*opened));
}

Result<OutputFile, std::error_code> OutputFile::resume(const std::filesystem::path& file, std::uint64_t keep) {
  auto opened = open_file_for_writing(file, ExistingFile::kept, 0644);
  if (!opened) return err(opened.error());
  struct stat status {};
  if (::fstat(opened->get(), &status) != 0) return last_error();
  if (static_cast<std::uint64_t>(status.st_size) < keep) return std::error_code(EINVAL, std::system_category());
  if (::ftruncate(opened->get(), static_cast<off_t>(keep)) != 0) return last_error();
  if (::lseek(opened->get(), 0, SEEK_END) < 0) return last_error();
  return OutputFile(std::move(*opened));
}

Result<void, std::error_code> OutputFile::write(std::span<const char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file_.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void, std::error_code> OutputFile::flush_and_close() {
  if (::fsync(file_.get()) != 0) return last_error();
  if (auto error = file_.close()) return error;
  return {};
}

}  // namespace velmora::platform
