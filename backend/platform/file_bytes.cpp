#include "platform/file_bytes.h"

#include "platform/file_system.h"

namespace velmora {

Result<std::string, std::error_code> read_file_bytes(const std::filesystem::path& file, size_t maxBytes) {
  return platform::read_regular_file(file, maxBytes);
}

Result<void, std::error_code> read_file_in_pieces(const std::filesystem::path& file, size_t pieceBytes,
                                                  const std::function<bool(std::string_view)>& piece) {
  return platform::read_regular_file_in_pieces(file, pieceBytes, piece);
}

}  // namespace velmora
