#include <cstddef>
#include <cstdint>
#include <string_view>

#include "site/ping_output.h"

// Any bytes as a ping program's output: a time, when there is one, is at least 1 millisecond.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto time = velmora::ping_time_from_output({reinterpret_cast<const char*>(data), size});
  if (time && *time == 0) __builtin_trap();
  return 0;
}
