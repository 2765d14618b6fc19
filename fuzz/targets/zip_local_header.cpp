#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mods/zip_directory.h"

// Any bytes as a local file header: only a signature at the start and 30 bytes in all give lengths.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto header = velmora::read_local_header(bytes);
  if (header && (size < 30 || !bytes.starts_with("PK\x03\x04"))) __builtin_trap();
  return 0;
}
