#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/redaction.h"
#include "base/text.h"
#include "base/url_for_log.h"

namespace {

// Nothing a terminal acts on: no C0, DEL or C1 control, no line or paragraph separator, no bidirectional control.
bool holds_control(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    const std::string_view rest = text.substr(i);
    if (byte == 0xC2 && rest.size() > 1 && static_cast<unsigned char>(rest[1]) <= 0x9F) return true;
    for (std::string_view mark : {"\u2028", "\u2029", "\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u2066",
                                  "\u2067", "\u2068", "\u2069", "\u200e", "\u200f", "\u061c"}) {
      if (rest.starts_with(mark)) return true;
    }
  }
  return false;
}

}  // namespace

// Any bytes as an address, as outside text for a log line, and (first line) as a secret in the rest: what a log line
// gets is bounded UTF-8 without controls, an address keeps no query or fragment, and a strong secret never survives.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string url = velmora::url_for_log(input);
  if (url.size() > velmora::kUrlForLogBound || !velmora::is_valid_utf8(url) || holds_control(url)) __builtin_trap();
  if (url.find_first_of("?#") != std::string::npos) __builtin_trap();
  const std::string escaped = velmora::escape_control_characters(input, 256);
  if (escaped.size() > 256 || !velmora::is_valid_utf8(escaped) || holds_control(escaped)) __builtin_trap();

  const size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view secret = input.substr(0, newline);
  velmora::SecretSet secrets;
  secrets.add(secret);
  const std::string redacted = secrets.redact(input.substr(newline + 1), velmora::RedactionScope::launcherLine).text;
  size_t points = 0;
  for (char c : secret) points += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  const bool strong = points >= velmora::SecretSet::kWeakBelow && secret.find('*') == std::string_view::npos;
  if (strong && redacted.find(secret) != std::string::npos) __builtin_trap();
  return 0;
}
