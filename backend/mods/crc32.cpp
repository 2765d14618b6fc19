#include "mods/crc32.h"

#include <libdeflate.h>

#include <cstdio>
#include <memory>

namespace velmora {
namespace {

constexpr std::size_t kHashPiece = 262144;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// libdeflate's folding CRC (PCLMUL where the processor has it) measured faster here than zlib's.
std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

std::optional<std::uint32_t> crc32_of_file(const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
  if (!stream) return std::nullopt;
  std::setvbuf(stream.get(), nullptr, _IONBF, 0);
  auto piece = std::make_unique_for_overwrite<char[]>(kHashPiece);
  std::uint32_t crc = 0;
  while (true) {
    const std::size_t got = std::fread(piece.get(), 1, kHashPiece, stream.get());
    crc = crc32_update(crc, piece.get(), got);
    if (got < kHashPiece) break;
  }
  if (std::ferror(stream.get())) return std::nullopt;
  return crc;
}

}  // namespace velmora
