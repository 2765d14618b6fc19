#include "base/redaction.h"

#include <algorithm>
#include <cstdint>

namespace velmora {
namespace {

constexpr std::string_view kHidden = "***";

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::size_t code_point_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80; }));
}

char hex_digit(unsigned value, bool upper) { return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0xF]; }

enum class PercentSet { allButUnreserved, onlyUnsafe, formEncoding };

// Every byte outside the unreserved set as "%XX" (the form the launcher itself sends), only spaces, controls and
// non-ASCII bytes (what URL libraries leave of a typed address), or form encoding (a space as "+").
std::string percent_encoded(std::string_view text, PercentSet set, bool upper) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    const bool keep = set == PercentSet::onlyUnsafe ? byte > 0x20 && byte < 0x7F && c != '"' && c != '%' : unreserved;
    if (set == PercentSet::formEncoding && c == ' ') {
      out += '+';
    } else if (keep) {
      out += c;
    } else {
      out += '%';
      out += hex_digit(byte >> 4, upper);
      out += hex_digit(byte, upper);
    }
  }
  return out;
}

void append_unicode_escape(std::string& out, std::uint32_t unit, bool upper) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex_digit(unit >> shift, upper);
}

// The text inside a JSON string literal: with UTF-8 kept, or with every non-ASCII character as "\u" escapes.
std::string json_escaped(std::string_view text, bool asciiOnly, bool upper) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (text[i] == '"' || text[i] == '\\') {
      out += '\\';
      out += text[i];
    } else if (byte < 0x20) {
      append_unicode_escape(out, byte, upper);
    } else if (byte < 0x80 || !asciiOnly) {
      out += text[i];
    } else {
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      std::uint32_t point = byte & (0x3F >> (length - 1));
      for (std::size_t k = 1; k < length && i + 1 < text.size(); ++k) {
        point = (point << 6) | (static_cast<std::uint8_t>(text[++i]) & 0x3F);
      }
      if (point >= 0x10000) {
        point -= 0x10000;
        append_unicode_escape(out, 0xD800 + (point >> 10), upper);
        append_unicode_escape(out, 0xDC00 + (point & 0x3FF), upper);
      } else {
        append_unicode_escape(out, point, upper);
      }
    }
  }
  return out;
}

std::string base64(std::string_view text, bool urlSafe, bool padded) {
  const char* alphabet = urlSafe ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                                 : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t count = std::min<std::size_t>(3, text.size() - i);
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < count ? static_cast<std::uint8_t>(text[i + k]) : 0);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      if (k <= count) {
        out += alphabet[(group >> (18 - 6 * k)) & 0x3F];
      } else if (padded) {
        out += '=';
      }
    }
  }
  return out;
}

std::vector<std::string> forms_of(std::string_view secret) {
  std::vector<std::string> forms = {std::string(secret)};
  for (bool upper : {true, false}) {
    for (PercentSet set : {PercentSet::allButUnreserved, PercentSet::onlyUnsafe, PercentSet::formEncoding}) {
      forms.push_back(percent_encoded(secret, set, upper));
    }
    forms.push_back(json_escaped(secret, false, upper));
    forms.push_back(json_escaped(secret, true, upper));
  }
  for (bool urlSafe : {false, true}) {
    for (bool padded : {true, false}) forms.push_back(base64(secret, urlSafe, padded));
  }
  return forms;
}

// Whether the character that ends just before `at` (or starts at `at`) belongs to a word: an ASCII letter, digit or
// "_", or a non-ASCII character outside the common punctuation blocks (Latin-1 signs, general punctuation, CJK
// punctuation).
bool is_word_character(std::uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return !(c <= 0xBF || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || c == 0xFFFD);
}

std::uint32_t code_point_from(std::string_view text, std::size_t start) {
  const auto lead = static_cast<std::uint8_t>(text[start]);
  if (lead < 0x80) return lead;
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1) return 0xFFFD;
  std::uint32_t point = lead & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) {
    if (start + k >= text.size()) return 0xFFFD;
    point = (point << 6) | (static_cast<std::uint8_t>(text[start + k]) & 0x3F);
  }
  return point;
}

bool word_ends_before(std::string_view text, std::size_t at) {
  if (at == 0) return false;
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
  return is_word_character(code_point_from(text, start));
}

bool word_starts_at(std::string_view text, std::size_t at) {
  return at < text.size() && is_word_character(code_point_from(text, at));
}

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view word) {
  return text.size() - at >= word.size() && equal_ignoring_ascii_case(text.substr(at, word.size()), word);
}

// Replaces the value following every occurrence of `name` (the separators between them skipped) by "***"; a value
// that already is "***" is not counted again.
std::string hide_values_after(std::string_view text, std::string_view name, std::string_view separators,
                              std::string_view valueEnds, std::size_t& replaced) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!starts_with_ignoring_case(text, i, name)) {
      out += text[i++];
      continue;
    }
    out.append(text.substr(i, name.size()));
    i += name.size();
    while (i < text.size() && separators.find(text[i]) != std::string_view::npos) out += text[i++];
    const std::size_t end = std::min(text.find_first_of(valueEnds, i), text.size());
    if (end > i) {
      out += kHidden;
      if (text.substr(i, end - i) != kHidden) ++replaced;
    }
    i = end;
  }
  return out;
}

}  // namespace

void SecretSet::add(std::string_view secret) {
  if (secret.empty() || std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return;
  secrets_.emplace_back(secret);
  rebuild();
}

void SecretSet::keep_readable(std::string_view word) {
  if (word.empty()) return;
  for (const std::string& kept : readable_) {
    if (equal_ignoring_ascii_case(kept, word)) return;
  }
  readable_.emplace_back(word);
  rebuild();
}

void SecretSet::rebuild() {
  patterns_.clear();
  for (const std::string& secret : secrets_) {
    const bool weak = code_point_count(secret) < kWeakBelow ||
                      std::any_of(readable_.begin(), readable_.end(),
                                  [&](const std::string& word) { return equal_ignoring_ascii_case(word, secret); });
    for (std::string& form : forms_of(secret)) {
      auto same = std::find_if(patterns_.begin(), patterns_.end(), [&](const Pattern& p) { return p.bytes == form; });
      if (same == patterns_.end()) {
        patterns_.push_back({std::move(form), weak});
      } else {
        same->weak = same->weak && weak;
      }
    }
  }
  std::stable_sort(patterns_.begin(), patterns_.end(),
                   [](const Pattern& a, const Pattern& b) { return a.bytes.size() > b.bytes.size(); });
  for (auto& list : byFirstByte_) list.clear();
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    byFirstByte_[static_cast<std::uint8_t>(patterns_[i].bytes[0])].push_back(i);
  }
}

Redacted SecretSet::redact(std::string_view text, RedactionScope scope) const {
  Redacted result;
  std::string& out = result.text;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Pattern* found = nullptr;
    for (std::size_t index : byFirstByte_[static_cast<std::uint8_t>(text[i])]) {
      const Pattern& p = patterns_[index];
      if (p.weak && scope == RedactionScope::launcherLine) continue;
      if (text.compare(i, p.bytes.size(), p.bytes) != 0) continue;
      if (p.weak && (word_ends_before(text, i) || word_starts_at(text, i + p.bytes.size()))) continue;
      found = &p;
      break;
    }
    if (found) {
      out += kHidden;
      i += found->bytes.size();
      ++result.replaced;
    } else {
      out += text[i++];
    }
  }
  out = hide_values_after(out, "--pw", " \t\"',=:", " \t\r\n\"',]", result.replaced);
  out = hide_values_after(out, "X-Server-Password", " \t\"',=:", "\r\n\"',}", result.replaced);
  return result;
}

}  // namespace velmora
