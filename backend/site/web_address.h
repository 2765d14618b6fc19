#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The parts of an absolute URL that the launcher's link rules compare, in lower case. `host` is empty for schemes
// without an authority (about:, data:, blob:).
struct WebAddress {
  std::string scheme;
  std::string host;
};

// None when the text is not an absolute URL, or when an http(s) URL has no valid host.
std::optional<WebAddress> parse_web_address(std::string_view url);

}  // namespace velmora
