#include "platform/output_file.h"

#include "platform/windows/file_handles.h"

namespace velmora::platform {

Result<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& file) {
  // A link planted under a downloaded file's name must not redirect the write elsewhere, nor a device stop it.
  auto opened = open_file_for_writing(file, ExistingFile::emptied, 0644);
  if (!opened) return err(opened.error());
  return OutputFile(std::move(*opened));
}

Result<OutputFile, std::error_code> OutputFile::resume(const std::filesystem::path& file, std::uint64_t keep) {
  auto opened = open_file_for_writing(file, ExistingFile::kept, 0644);
  if (!opened) return err(opened.error());
  const HANDLE handle = handle_of(opened->get());
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle, &size)) return last_windows_error();
  if (static_cast<std::uint64_t>(size.QuadPart) < keep) return std::make_error_code(std::errc::invalid_argument);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(keep);
  if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) return last_windows_error();
  return OutputFile(std::move(*opened));
}

Result<void, std::error_code> OutputFile::write(std::span<const char> bytes) {
  return write_all(handle_of(file_.get()), std::string_view(bytes.data(), bytes.size()));
}

Result<void, std::error_code> OutputFile::flush_and_close() {
  if (!::FlushFileBuffers(handle_of(file_.get()))) return last_windows_error();
  if (auto error = file_.close()) return error;
  return {};
}

}  // namespace velmora::platform
