#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mods/http_date.h"

// Any bytes as a Last-Modified value: a date it accepts lies between 1970 and the end of 9999.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto seconds = velmora::parse_http_date({reinterpret_cast<const char*>(data), size}, 2026);
  if (seconds && (*seconds < 0 || *seconds > 253402300799 + 1)) __builtin_trap();
  return 0;
}
