#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "mods/drive_listing.h"
#include "mods/mod_file_name.h"

// Any bytes as a Drive folder page: every entry kept has a plain id and a valid mod file name in UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto& entry : velmora::parse_drive_listing({reinterpret_cast<const char*>(data), size})) {
    if (entry.id.empty() || !velmora::is_mod_file_name(entry.name) || !velmora::is_valid_utf8(entry.name)) {
      __builtin_trap();
    }
    for (char c : entry.id) {
      if (!(c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
