#include <cstddef>
#include <cstdint>
#include <string_view>

#include "site/master_list.h"

// Any bytes as the master server list, read through a small cap so that cut bodies are reached too: the decoder
// answers or fails, and an entry's address is always a whole string of the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::size_t cap : {size, size / 2}) {
    std::size_t addressBytes = 0;
    auto decoded = velmora::decode_master_list(
        text,
        [&](const velmora::MasterListEntry& entry) {
          if (entry.serverIP) addressBytes += entry.serverIP->size();
        },
        cap);
    if (addressBytes > size) __builtin_trap();
    (void)decoded;
  }
  return 0;
}
