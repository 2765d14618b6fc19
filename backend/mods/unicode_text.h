#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// One code point decoded from UTF-8 and how many bytes it took; nothing for an invalid or cut sequence
// (overlong forms, surrogates and values above U+10FFFF are invalid).
struct DecodedCodePoint {
  char32_t value;
  std::size_t length;
};
std::optional<DecodedCodePoint> decode_utf8(std::string_view text, std::size_t at);

// Appends the UTF-8 form of a scalar value (not a surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t codePoint);

bool is_unicode_letter(char32_t codePoint);             // Lu Ll Lt Lm Lo Nl
bool is_unicode_identifier_part(char32_t codePoint);    // Mn Mc Nd Pc
bool is_unicode_space_separator(char32_t codePoint);    // Zs

// The simple Unicode lower-case mapping of every code point of valid UTF-8 text.
std::string unicode_lower(std::string_view text);

}  // namespace velmora
