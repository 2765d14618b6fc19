#include "base/text.h"

#include <cstdint>
#include <exception>
#include <type_traits>
#include <vector>

namespace velmora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct SequenceRule {
  size_t length;  // 0: the byte cannot start a sequence
  uint8_t secondLow;
  uint8_t secondHigh;
};

SequenceRule rule_for_lead(uint8_t lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// How many bytes at `at` belong to one sequence: the valid prefix of it (the whole of it when valid).
size_t sequence_prefix_length(std::string_view s, size_t at, const SequenceRule& rule) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  if (rule.length <= 1) return rule.length;
  if (at + 1 >= s.size() || byte(at + 1) < rule.secondLow || byte(at + 1) > rule.secondHigh) return 1;
  size_t i = 2;
  while (i < rule.length && at + i < s.size() && byte(at + i) >= 0x80 && byte(at + i) <= 0xBF) ++i;
  return i;
}

// Length of the valid UTF-8 sequence at `at`, or 0 when the bytes there do not form one.
size_t valid_sequence_length(std::string_view s, size_t at) {
  SequenceRule rule = rule_for_lead(static_cast<uint8_t>(s[at]));
  if (rule.length == 0) return 0;
  return sequence_prefix_length(s, at, rule) == rule.length ? rule.length : 0;
}

// An invalid sequence is replaced by one U+FFFD per maximal subpart: a lead byte plus the continuations it allows.
size_t invalid_subpart_length(std::string_view s, size_t at) {
  SequenceRule rule = rule_for_lead(static_cast<uint8_t>(s[at]));
  return rule.length == 0 ? 1 : sequence_prefix_length(s, at, rule);
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

char32_t decode_at(std::string_view s, size_t at, size_t length) {
  const auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(s[at + i])); };
  switch (length) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// Characters a terminal or an editor would act on rather than show: C0 and C1 controls, DEL, the line and paragraph
// separators, and the bidirectional marks, embeddings, overrides and isolates that reorder what a reader sees.
bool is_control_character(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 ||
         c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

struct CodePoint {
  size_t offset;
  size_t length;
  char32_t value;
};

std::vector<CodePoint> code_points(std::string_view text) {
  std::vector<CodePoint> points;
  for (size_t at = 0; at < text.size();) {
    size_t length = valid_sequence_length(text, at);
    if (length == 0) length = 1;
    points.push_back({at, length, decode_at(text, at, length)});
    at += length;
  }
  return points;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    size_t length = valid_sequence_length(bytes, at);
    if (length > 0) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      out.append(kReplacement);
      at += invalid_subpart_length(bytes, at);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    size_t length = valid_sequence_length(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// A template, so that only the branch of this system's kind of names is compiled.
template <class Path>
std::string name_bytes(const Path& path) {
  if constexpr (std::is_same_v<typename Path::value_type, char>) {
    return path.native();
  } else {
    try {
      const std::u8string text = path.u8string();
      return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
      return "\xff";
    }
  }
}

std::string path_bytes(const std::filesystem::path& path) { return name_bytes(path); }

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path_bytes(path)); }

std::filesystem::path path_from_text(std::string_view text) {
  if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
    return std::filesystem::path(std::string(text));
  } else {
    const std::string valid = utf8_lossy(text);
    return std::filesystem::path(std::u8string(valid.begin(), valid.end()));
  }
}

std::string_view trim_white_space(std::string_view text) {
  auto points = code_points(text);
  size_t first = 0;
  while (first < points.size() && is_white_space(points[first].value)) ++first;
  size_t last = points.size();
  while (last > first && is_white_space(points[last - 1].value)) --last;
  if (first == last) return {};
  size_t begin = points[first].offset;
  size_t end = points[last - 1].offset + points[last - 1].length;
  return text.substr(begin, end - begin);
}

std::vector<std::string> split_at_white_space(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (const CodePoint& point : code_points(text)) {
    if (is_white_space(point.value)) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(text.substr(point.offset, point.length));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string escape_control_characters(std::string_view text, std::size_t bound) {
  constexpr std::string_view kCutMark = "\u2026";
  constexpr char kHex[] = "0123456789abcdef";
  const std::size_t room = bound >= kCutMark.size() ? bound - kCutMark.size() : bound;
  std::string out;
  std::size_t fits = 0;  // the length at the last character boundary that leaves room for the cut mark
  for (size_t at = 0; at < text.size();) {
    const size_t length = valid_sequence_length(text, at);
    if (length == 0) {
      out.append(kReplacement);
      at += invalid_subpart_length(text, at);
    } else if (const char32_t c = decode_at(text, at, length); is_control_character(c)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
    if (out.size() > bound) {
      out.resize(fits);
      if (bound >= kCutMark.size()) out.append(kCutMark);
      return out;
    }
    if (out.size() <= room) fits = out.size();
  }
  return out;
}

}  // namespace velmora
