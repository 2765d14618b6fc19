#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::platform {

// The most memory the process of one page may hold before the engine ends it (the page is then brought back like
// after a crash): a quarter of the machine's memory, at least 1 GiB and at most 3 GiB. The launcher's own page
// needs about 250 MB; only a runaway page (a site frame that keeps allocating) comes near it.
inline unsigned page_memory_limit_mib(std::uint64_t machineBytes) {
  constexpr std::uint64_t kLeast = 1024;
  constexpr std::uint64_t kMost = 3 * 1024;
  return static_cast<unsigned>(std::clamp<std::uint64_t>(machineBytes / 4 / (1024 * 1024), kLeast, kMost));
}

// A limit given in the environment instead (VELMORA_PAGE_MEMORY_LIMIT_MIB, for tests and for players with little
// memory): whole MiB from 64 to 65536; anything else is no limit of its own.
inline std::optional<unsigned> page_memory_limit_override(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 64 || value > 65536) return std::nullopt;
  return value;
}

}  // namespace velmora::platform
