#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mods/json5.h"

// Any bytes as JSON5: a refusal carries a place inside the text, and every accepted value, written out as plain
// JSON, reads back the same through the JSON5 reader and through the JSON library's own reader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = velmora::parse_json5(text);
  if (!parsed) {
    if (parsed.error().line == 0 || parsed.error().column == 0 || parsed.error().line > size + 1) __builtin_trap();
    return 0;
  }
  const std::string plain = parsed->dump();
  auto again = velmora::parse_json5(plain);
  if (!again || *again != velmora::Json::parse(plain)) __builtin_trap();
  return 0;
}
