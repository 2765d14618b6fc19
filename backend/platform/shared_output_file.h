#pragma once

#include <filesystem>
#include <system_error>

#include "base/result.h"
#include "platform/file_roots.h"
#include "platform/process.h"

namespace velmora::platform {

// A file opened for writing, created or cut to zero length, with a second handle to the same open file: a child
// given one handle for its output and the other for its errors writes both into the file in the order written.
// The file gets the kind's mode; a private one found readable by others is made the owner's alone.
class SharedOutputFile {
 public:
  static Result<SharedOutputFile, std::error_code> create(const std::filesystem::path& file, FileKind kind);

  SharedOutputFile(SharedOutputFile&& other) noexcept;
  SharedOutputFile& operator=(SharedOutputFile&&) = delete;
  SharedOutputFile(const SharedOutputFile&) = delete;
  ~SharedOutputFile();

  OutputTarget first() const { return OutputTarget::file(first_); }
  OutputTarget second() const { return OutputTarget::file(second_); }

 private:
  SharedOutputFile(int first, int second) : first_(first), second_(second) {}

  int first_;
  int second_;
};

}  // namespace velmora::platform
