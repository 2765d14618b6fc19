#include "mods/crc32.h"

#include <libdeflate.h>

#include "platform/file_bytes.h"

namespace velmora {
namespace {

constexpr std::size_t kHashPiece = 262144;

}  // namespace

// libdeflate's folding CRC (PCLMUL where the processor has it) measured faster here than zlib's.
std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

std::optional<std::uint32_t> crc32_of_file(const std::filesystem::path& file) {
  std::uint32_t crc = 0;
  const auto read = read_file_in_pieces(file, kHashPiece, [&crc](std::string_view piece) {
    crc = crc32_update(crc, piece.data(), piece.size());
    return true;
  });
  if (!read) return std::nullopt;
  return crc;
}

}  // namespace velmora
