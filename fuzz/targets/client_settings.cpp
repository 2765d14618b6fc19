#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/client_settings_file.h"

// Any bytes as the game's client settings file: read as an object or as nothing, and an object read survives
// the writer and a second read unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto settings = velmora::parse_client_settings({reinterpret_cast<const char*>(data), size});
  if (!settings) return 0;
  const std::string written = velmora::settings_file_text(*settings);
  const auto again = velmora::parse_client_settings(written);
  if (!again || velmora::settings_file_text(*again) != written) __builtin_trap();
  return 0;
}
