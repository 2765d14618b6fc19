#include "core/atomic_write.h"

#include "platform/file_system.h"

namespace velmora {

Result<void, std::error_code> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                    FileAccess access) {
  std::error_code error;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::filesystem::create_directories(folder, error);
  if (error) return error;
  std::filesystem::path temporary = target;
  temporary.replace_extension("tmp");
  auto written = platform::write_file_flushed(temporary, bytes, access == FileAccess::ownerOnly);
  if (!written) return written;
  std::filesystem::rename(temporary, target, error);
  if (error) return error;
  return platform::flush_folder(folder);
}

}  // namespace velmora
