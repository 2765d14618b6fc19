#include "platform/atomic_write.h"

namespace velmora {

Result<void, std::error_code> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                    platform::FileKind kind) {
  return write_file_atomically_streamed(target, [bytes](const platform::ByteSink& write) { return write(bytes); },
                                        kind);
}

Result<void, std::error_code> write_file_atomically_streamed(const std::filesystem::path& target,
                                                             const platform::ContentWriter& content,
                                                             platform::FileKind kind) {
  auto folder =
      platform::Folder::open_root(target.has_parent_path() ? target.parent_path() : ".", platform::Create::yes, kind);
  if (!folder) return folder.error().code;
  if (auto written = folder->write_streamed(target.filename(), kind, content); !written) return written.error().code;
  return {};
}

}  // namespace velmora
