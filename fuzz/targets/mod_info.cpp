#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mods/mod_inspection.h"
#include "mods/player_only_rule.h"

// Any bytes as a modinfo.json: either the player's text for an unreadable file or a record whose side is lower
// case and which the player-only rule can judge.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto info = velmora::read_mod_info(bytes, "Fuzzed Mod-1.0.zip");
  if (!info) {
    if (info.error() != velmora::kUnreadableModInfo) __builtin_trap();
    return 0;
  }
  for (char c : info->side) {
    if (c >= 'A' && c <= 'Z') __builtin_trap();
  }
  (void)velmora::check_player_only(*info);
  (void)velmora::mod_info_json(*info).dump();
  return 0;
}
