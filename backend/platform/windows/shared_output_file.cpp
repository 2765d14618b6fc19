#include "platform/shared_output_file.h"

#include <io.h>

#include "platform/windows/file_handles.h"

namespace velmora::platform {

// Two handles to one open file share its position, so what a child writes to either lands in order. Neither is
// inheritable: spawn hands a child its own copies.
Result<SharedOutputFile, std::error_code> SharedOutputFile::create(const std::filesystem::path& file, FileKind kind) {
  auto first = open_file_for_writing(file, ExistingFile::emptied, mode_for(kind, false));
  if (!first) return first.error();
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle_of(first->get()), ::GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return last_windows_error();
  }
  auto second = descriptor_of(OwnedHandle(copy));
  if (!second) return second.error();
  return SharedOutputFile(first->release(), second->release());
}

SharedOutputFile::SharedOutputFile(SharedOutputFile&& other) noexcept : first_(other.first_), second_(other.second_) {
  other.first_ = -1;
  other.second_ = -1;
}

SharedOutputFile::~SharedOutputFile() {
  if (first_ >= 0) ::_close(first_);
  if (second_ >= 0) ::_close(second_);
}

}  // namespace velmora::platform
