#include "platform/file_bytes.h"

#include "platform/file_roots.h"

namespace velmora {
namespace {

Result<platform::Folder, std::error_code> folder_of(const std::filesystem::path& file) {
  auto folder = platform::Folder::open_root(file.has_parent_path() ? file.parent_path() : ".");
  if (!folder) return folder.error().code;
  return std::move(*folder);
}

}  // namespace

Result<std::string, std::error_code> read_file_bytes(const std::filesystem::path& file, size_t maxBytes) {
  auto folder = folder_of(file);
  if (!folder) return folder.error();
  auto bytes = folder->read(file.filename(), maxBytes);
  if (!bytes) return bytes.error().code;
  return std::move(*bytes);
}

Result<void, std::error_code> read_file_in_pieces(const std::filesystem::path& file, size_t pieceBytes,
                                                  const std::function<bool(std::string_view)>& piece) {
  auto folder = folder_of(file);
  if (!folder) return folder.error();
  if (auto read = folder->read_in_pieces(file.filename(), pieceBytes, SIZE_MAX, piece); !read) return read.error().code;
  return {};
}

}  // namespace velmora
