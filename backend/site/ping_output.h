#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// The round-trip time a ping program's output reports for its reply, in whole milliseconds (at least 1): the
// token after the first "ttl=" token of a line, else the token before it, read from its first "=" or "<".
// Nothing when no line holds such a time.
std::optional<std::uint32_t> ping_time_from_output(std::string_view output);

// A time from one token such as "time=12.3", "время=12" or "time<1": the digits and dots after its first "=" or
// "<", rounded half away from zero, at most 4294967295, and 0 raised to 1.
std::optional<std::uint32_t> ping_time_from_token(std::string_view token);

}  // namespace velmora
