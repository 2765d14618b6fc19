#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// An HTTP date in any of its three forms (IMF-fixdate, the obsolete RFC 850 form, asctime), years 1970 to 9999,
// as Unix seconds. A two-digit year is the one nearest before `currentYear` + 50.
std::optional<std::int64_t> parse_http_date(std::string_view text, int currentYear);
std::optional<std::int64_t> parse_http_date(std::string_view text);

}  // namespace velmora
