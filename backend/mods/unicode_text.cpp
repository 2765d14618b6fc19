#include "mods/unicode_text.h"

#include <algorithm>
#include <iterator>

#include "mods/unicode_tables.h"

namespace velmora {
namespace {

bool in_ranges(std::span<const unicode_tables::CodePointRange> ranges, char32_t codePoint) {
  auto after = std::upper_bound(ranges.begin(), ranges.end(), codePoint,
                                [](char32_t value, const auto& range) { return value < range.first; });
  return after != ranges.begin() && codePoint <= std::prev(after)->last;
}

char32_t lower_code_point(char32_t codePoint) {
  if (codePoint < 0x80) return codePoint >= 'A' && codePoint <= 'Z' ? codePoint + 32 : codePoint;
  const auto table = unicode_tables::lower_case();
  auto found = std::lower_bound(table.begin(), table.end(), codePoint,
                                [](const auto& pair, char32_t value) { return pair.from < value; });
  return found != table.end() && found->from == codePoint ? found->to : codePoint;
}

}  // namespace

std::optional<DecodedCodePoint> decode_utf8(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return DecodedCodePoint{lead, 1};
  std::size_t length;
  char32_t value;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return DecodedCodePoint{value, length};
}

void append_utf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

bool is_unicode_letter(char32_t codePoint) { return in_ranges(unicode_tables::letters(), codePoint); }

bool is_unicode_identifier_part(char32_t codePoint) {
  return in_ranges(unicode_tables::identifier_parts(), codePoint);
}

bool is_unicode_space_separator(char32_t codePoint) {
  return in_ranges(unicode_tables::space_separators(), codePoint);
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    auto decoded = decode_utf8(text, at);
    if (!decoded) {  // callers pass valid text; keep any stray byte as it is
      out += text[at++];
      continue;
    }
    append_utf8(out, lower_code_point(decoded->value));
    at += decoded->length;
  }
  return out;
}

}  // namespace velmora
