#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "base/result.h"
#include "platform/file_system.h"

namespace velmora::platform {

// A file written piece by piece and flushed to the disk before it is trusted; closed when the object goes.
class OutputFile {
 public:
  // Creates the file or empties an existing one.
  static Result<OutputFile, std::error_code> create(const std::filesystem::path& file);
  // Continues an existing file after its first `keep` bytes (anything beyond them is cut off); a missing file is
  // created empty, and `keep` must then be 0.
  static Result<OutputFile, std::error_code> resume(const std::filesystem::path& file, std::uint64_t keep);

  Result<void, std::error_code> write(std::span<const char> bytes);
  // Flushes the content to the disk and closes the file.
  Result<void, std::error_code> flush_and_close();

 private:
  explicit OutputFile(FileHandle file) : file_(std::move(file)) {}
  FileHandle file_;
};

}  // namespace velmora::platform
