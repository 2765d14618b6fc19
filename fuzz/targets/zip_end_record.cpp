#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mods/zip_directory.h"

// Any bytes as the archive's tail: the end record search answers a record or a text, never reads past the tail.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = velmora::find_end_record({reinterpret_cast<const char*>(data), size});
  if (!record && record.error().empty()) __builtin_trap();
  return 0;
}
