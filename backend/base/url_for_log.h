#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// An address as a log line or an error text may carry it: scheme, host, port and path only. User information,
// query and fragment are where addresses carry passwords and tokens, so they are left out by position, whatever they
// hold; an address with no "//" authority keeps only its scheme. The result has its control characters escaped and
// is at most `kUrlForLogBound` bytes.
inline constexpr std::size_t kUrlForLogBound = 400;
std::string url_for_log(std::string_view url);

}  // namespace velmora
