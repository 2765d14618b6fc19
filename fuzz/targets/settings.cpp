#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/settings.h"

// Any bytes as settings.json: the load never fails, and what it keeps survives a save and a second load unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const velmora::Settings settings = velmora::parse_settings({reinterpret_cast<const char*>(data), size});
  const std::string saved = velmora::serialize_settings(settings);
  if (velmora::serialize_settings(velmora::parse_settings(saved)) != saved) __builtin_trap();
  return 0;
}
