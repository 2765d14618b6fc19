#include "platform/atomic_write.h"

#include "platform/file_system.h"

namespace velmora {

Result<void, std::error_code> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                    FileAccess access) {
  std::error_code error;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  if (error) return error;
  return platform::replace_file(target, bytes, access == FileAccess::ownerOnly);
}

Result<void, std::error_code> write_file_atomically_streamed(const std::filesystem::path& target,
                                                             const platform::ContentWriter& content,
                                                             FileAccess access) {
  std::error_code error;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  if (error) return error;
  return platform::replace_file_streamed(target, access == FileAccess::ownerOnly, content);
}

}  // namespace velmora
