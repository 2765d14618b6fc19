#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "site/map_embed.h"
#include "site/map_window.h"

// Any bytes as the map page's policy header and as an address the map window is asked to go to: neither check
// crashes, and an address it keeps in the window is always a site address or one that loads nothing outside.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<std::string> origins = {"velmora://app", "velmora://localhost"};
  (void)velmora::frame_ancestors_name(text, origins);
  if (velmora::map_navigation(text, "https://velmora.example") == velmora::MapNavigation::allow) {
    const bool site = text.size() >= 8 && (text.substr(0, 8) == "https://" || text.substr(0, 8) == "HTTPS://");
    const auto colon = text.find(':');
    std::string scheme(text.substr(0, colon == std::string_view::npos ? 0 : colon));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!site && scheme != "https" && scheme != "about" && scheme != "data" && scheme != "blob") __builtin_trap();
  }
  return 0;
}
