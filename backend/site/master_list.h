#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora {

// The game's default port, added to an address that names none.
inline constexpr std::string_view kDefaultGamePort = "42420";

// The master server list is read through this cap; a longer body is cut and so fails to decode.
inline constexpr std::size_t kMasterListCap = 32 * 1024 * 1024;

// "host" becomes "host:42420"; any text holding a ":" is kept as it is.
std::string normalise_game_address(std::string_view address);

// A player count as the list writes it: a non-negative integer number below 2^32, or a string of decimal digits
// with an optional leading "+" whose value is below 2^32; everything else counts as 0.
std::uint32_t player_count_from_number(std::uint64_t value);
std::uint32_t player_count_from_text(std::string_view text);

// The three members of one list entry the launcher reads; a missing member is null, a count that is null or
// malformed is 0.
struct MasterListEntry {
  std::optional<std::string_view> serverIP;  // valid only during the callback
  std::uint32_t players = 0;
  std::uint32_t maxPlayers = 0;
};

// Pulls the next piece of the body into `buffer`: the byte count, 0 at the end, or the failure's text.
using BodySource = std::function<Result<std::size_t, std::string>(std::span<char> buffer)>;

// Decodes {"data":[Entry, …], …} as a stream, handing every entry to `onEntry` in list order; the whole text is
// never held. Fails on anything that is not that shape (a missing "data", an entry that is not an object, a
// "serverIP" that is neither a string nor null), on a failing source, on nesting deeper than kMasterListDepth,
// and on a body longer than `cap` bytes. Entries already handed over stay handed over: a caller that needs the
// whole list keeps its findings only when the decoding succeeds.
inline constexpr std::size_t kMasterListDepth = 1024;
Result<void, std::string> decode_master_list(const BodySource& source,
                                             const std::function<void(const MasterListEntry&)>& onEntry,
                                             std::size_t cap = kMasterListCap);

// The same over a text in memory (tests and the fuzz target).
Result<void, std::string> decode_master_list(std::string_view text,
                                             const std::function<void(const MasterListEntry&)>& onEntry,
                                             std::size_t cap = kMasterListCap);

}  // namespace velmora
