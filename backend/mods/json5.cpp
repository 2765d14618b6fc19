#include "mods/json5.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "mods/unicode_text.h"

namespace velmora {
namespace {

constexpr char32_t kLineSeparator = 0x2028;
constexpr char32_t kParagraphSeparator = 0x2029;

bool is_line_terminator(char32_t c) { return c == '\n' || c == '\r' || c == kLineSeparator || c == kParagraphSeparator; }

bool is_white_space(char32_t c) {
  switch (c) {
    case '\t': case '\n': case 0x0B: case '\f': case '\r': case ' ': case 0xA0: case 0xFEFF:
    case kLineSeparator: case kParagraphSeparator:
      return true;
    default:
      return c > 0x7F && is_unicode_space_separator(c);
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_identifier_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
  return is_unicode_letter(c);
}

bool is_identifier_part(char32_t c) {
  if (c < 0x80) return is_identifier_start(c) || (c >= '0' && c <= '9');
  return is_unicode_letter(c) || is_unicode_identifier_part(c) || c == 0x200C || c == 0x200D;
}

struct Failure {
  std::string reason;
  std::size_t offset;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<Failure> failure;

  std::optional<Json> document() {
    skip_space();
    if (failure) return std::nullopt;
    if (at_end()) return fail("the text holds no value");
    std::optional<Json> value = parse_value();
    if (!value) return std::nullopt;
    skip_space();
    if (failure) return std::nullopt;
    if (!at_end()) return fail("unexpected text after the value");
    return value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;

  bool at_end() const { return pos_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool has(std::size_t ahead) const { return pos_ + ahead < text_.size(); }

  std::nullopt_t fail(std::string reason) { return fail_at(std::move(reason), pos_); }
  std::nullopt_t fail_at(std::string reason, std::size_t offset) {
    if (!failure) failure = Failure{std::move(reason), offset};
    return std::nullopt;
  }

  // The code point at the reading position, or a failure for bytes that are not UTF-8.
  std::optional<DecodedCodePoint> current() {
    auto decoded = decode_utf8(text_, pos_);
    if (!decoded) return fail("the text is not valid UTF-8");
    return decoded;
  }

  void skip_space() {
    while (!at_end()) {
      const char c = peek();
      if (c == '/' && peek(1) == '/') {
        pos_ += 2;
        while (!at_end()) {
          auto decoded = current();
          if (!decoded) return;
          if (is_line_terminator(decoded->value)) break;
          pos_ += decoded->length;
        }
        continue;
      }
      if (c == '/' && peek(1) == '*') {
        const std::size_t start = pos_;
        const std::size_t close = text_.find("*/", pos_ + 2);
        if (close == std::string_view::npos) {
          fail_at("a block comment is not closed", start);
          return;
        }
        for (pos_ += 2; pos_ < close;) {
          auto decoded = current();
          if (!decoded) return;
          pos_ += decoded->length;
        }
        pos_ = close + 2;
        continue;
      }
      auto decoded = current();
      if (!decoded) return;
      if (!is_white_space(decoded->value)) return;
      pos_ += decoded->length;
    }
  }

  std::optional<Json> parse_value() {
    const char c = peek();
    switch (c) {
      case '{': return parse_object();
      case '[': return parse_array();
      case '"': case '\'': {
        auto text = parse_string();
        if (!text) return std::nullopt;
        return Json(std::move(*text));
      }
      case 'n': return parse_word("null", Json(nullptr));
      case 't': return parse_word("true", Json(true));
      case 'f': return parse_word("false", Json(false));
      default:
        if (is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'I' || c == 'N') return parse_number();
        if (c == '/') return fail("a lone '/' is not a comment");
        return fail("unexpected character where a value should start");
    }
  }

  std::optional<Json> parse_word(std::string_view word, Json value) {
    if (text_.substr(pos_, word.size()) != word) return fail("unexpected word where a value should start");
    pos_ += word.size();
    return value;
  }

  // Entering an object or array; refused past the depth limit.
  bool enter() {
    if (++depth_ > kJson5MaxDepth) {
      fail("objects and arrays are nested too deeply");
      return false;
    }
    ++pos_;
    return true;
  }

  std::optional<Json> parse_object() {
    if (!enter()) return std::nullopt;
    // Members in the order of their last occurrence: a repeated key leaves a hole at its earlier place, and this
    // index keeps the repetition from costing a scan.
    std::vector<std::optional<std::pair<std::string, Json>>> members;
    std::unordered_map<std::string, std::size_t> places;
    for (;;) {
      skip_space();
      if (failure) return std::nullopt;
      if (peek() == '}') break;
      if (at_end()) return fail("an object is not closed");
      auto key = parse_key();
      if (!key) return std::nullopt;
      skip_space();
      if (failure) return std::nullopt;
      if (peek() != ':') return fail("expected ':' after a key");
      ++pos_;
      skip_space();
      if (failure) return std::nullopt;
      if (at_end()) return fail("an object is not closed");
      auto value = parse_value();
      if (!value) return std::nullopt;
      auto [place, added] = places.try_emplace(*key, members.size());
      if (!added) {
        members[place->second].reset();
        place->second = members.size();
      }
      members.emplace_back(std::in_place, std::move(*key), std::move(*value));
      skip_space();
      if (failure) return std::nullopt;
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') break;
      if (at_end()) return fail("an object is not closed");
      return fail("expected ',' or '}' after a member");
    }
    ++pos_;
    --depth_;
    Json object = Json::object();
    auto& kept = object.get_ref<Json::object_t&>();
    kept.reserve(places.size());
    for (auto& member : members) {
      if (member) kept.emplace_back(std::move(member->first), std::move(member->second));
    }
    return object;
  }

  std::optional<Json> parse_array() {
    if (!enter()) return std::nullopt;
    Json array = Json::array();
    for (;;) {
      skip_space();
      if (failure) return std::nullopt;
      if (peek() == ']') break;
      if (at_end()) return fail("an array is not closed");
      auto value = parse_value();
      if (!value) return std::nullopt;
      array.push_back(std::move(*value));
      skip_space();
      if (failure) return std::nullopt;
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') break;
      if (at_end()) return fail("an array is not closed");
      return fail("expected ',' or ']' after an element");
    }
    ++pos_;
    --depth_;
    return array;
  }

  std::optional<std::string> parse_key() {
    if (peek() == '"' || peek() == '\'') return parse_string();
    std::string key;
    for (bool first = true;; first = false) {
      const std::size_t start = pos_;
      char32_t c;
      if (peek() == '\\') {
        if (peek(1) != 'u') return fail("only \\u escapes may appear in a key without quotes");
        pos_ += 2;
        auto escaped = read_hex(4);
        if (!escaped) return std::nullopt;
        c = *escaped;
        const bool allowed = first ? is_identifier_start(c) : is_identifier_part(c);
        if (!allowed || (c >= 0xD800 && c <= 0xDFFF)) {
          return fail_at("the escape does not make a key character", start);
        }
      } else {
        if (at_end()) break;
        auto decoded = current();
        if (!decoded) return std::nullopt;
        c = decoded->value;
        const bool allowed = first ? is_identifier_start(c) : is_identifier_part(c);
        if (!allowed) {
          if (first) return fail("expected a key");
          break;
        }
        pos_ += decoded->length;
      }
      append_utf8(key, c);
    }
    return key;
  }

  std::optional<char32_t> read_hex(std::size_t digits) {
    char32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const int digit = hex_value(peek());
      if (digit < 0 || at_end()) return fail("expected a hexadecimal digit");
      value = value * 16 + static_cast<char32_t>(digit);
      ++pos_;
    }
    return value;
  }

  std::optional<std::string> parse_string() {
    const char quote = peek();
    const std::size_t start = pos_;
    ++pos_;
    std::string out;
    for (;;) {
      if (at_end()) return fail_at("a string is not closed", start);
      const char c = peek();
      if (c == quote) {
        ++pos_;
        return out;
      }
      if (c == '\n' || c == '\r') return fail("a line break inside a string must be escaped");
      if (c == '\\') {
        if (!parse_escape(out)) return std::nullopt;
        continue;
      }
      auto decoded = current();
      if (!decoded) return std::nullopt;
      out.append(text_.substr(pos_, decoded->length));
      pos_ += decoded->length;
    }
  }

  bool parse_escape(std::string& out) {
    const std::size_t start = pos_;
    ++pos_;
    if (at_end()) {
      fail_at("a string is not closed", start);
      return false;
    }
    const char c = peek();
    switch (c) {
      case '\n': ++pos_; return true;
      case '\r': ++pos_; if (peek() == '\n') ++pos_; return true;
      case 'b': out += '\b'; ++pos_; return true;
      case 'f': out += '\f'; ++pos_; return true;
      case 'n': out += '\n'; ++pos_; return true;
      case 'r': out += '\r'; ++pos_; return true;
      case 't': out += '\t'; ++pos_; return true;
      case 'v': out += '\v'; ++pos_; return true;
      case '0':
        if (is_digit(peek(1))) {
          fail_at("a digit may not follow \\0", start);
          return false;
        }
        out += '\0';
        ++pos_;
        return true;
      case 'x': {
        ++pos_;
        auto value = read_hex(2);
        if (!value) return false;
        append_utf8(out, *value);
        return true;
      }
      case 'u': {
        ++pos_;
        auto value = read_hex(4);
        if (!value) return false;
        char32_t codePoint = *value;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
          const std::size_t low = pos_;
          pos_ += 2;
          auto next = read_hex(4);
          if (!next) return false;
          if (*next >= 0xDC00 && *next <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*next - 0xDC00);
          } else {
            pos_ = low;  // the second escape stands on its own
          }
        }
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) codePoint = 0xFFFD;
        append_utf8(out, codePoint);
        return true;
      }
      default:
        if (is_digit(c)) {
          fail_at("digits other than \\0 cannot be escaped", start);
          return false;
        }
        auto decoded = current();
        if (!decoded) return false;
        pos_ += decoded->length;
        // A line separator after the backslash continues the line; any other character stands for itself.
        if (decoded->value != kLineSeparator && decoded->value != kParagraphSeparator) {
          append_utf8(out, decoded->value);
        }
        return true;
    }
  }

  std::optional<Json> parse_number() {
    const std::size_t start = pos_;
    bool negative = false;
    if (peek() == '+' || peek() == '-') {
      negative = peek() == '-';
      ++pos_;
    }
    std::optional<Json> value;
    if (text_.substr(pos_, 8) == "Infinity") {
      pos_ += 8;
      value = Json(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    } else if (text_.substr(pos_, 3) == "NaN") {
      pos_ += 3;
      value = Json(std::numeric_limits<double>::quiet_NaN());
    } else if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
      pos_ += 2;
      value = parse_hex_number(negative);
    } else {
      value = parse_decimal(negative, start);
    }
    if (!value) return std::nullopt;
    if (!at_end()) {
      auto decoded = current();
      if (!decoded) return std::nullopt;
      if (is_identifier_start(decoded->value) || is_digit(peek()) || peek() == '\\') {
        return fail("a number may not run into a letter or digit");
      }
    }
    return value;
  }

  std::optional<Json> parse_hex_number(bool negative) {
    const std::size_t digitsStart = pos_;
    std::uint64_t whole = 0;
    double approximate = 0;
    bool overflow = false;
    while (hex_value(peek()) >= 0 && !at_end()) {
      const auto digit = static_cast<std::uint64_t>(hex_value(peek()));
      if (whole > (std::numeric_limits<std::uint64_t>::max() >> 4)) overflow = true;
      whole = (whole << 4) | digit;
      approximate = approximate * 16 + static_cast<double>(digit);
      ++pos_;
    }
    if (pos_ == digitsStart) return fail("expected a hexadecimal digit");
    return integer_value(negative, whole, overflow, approximate);
  }

  static Json integer_value(bool negative, std::uint64_t magnitude, bool overflow, double approximate) {
    constexpr auto kMostNegative = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    if (!overflow && !negative) return Json(magnitude);
    if (!overflow && magnitude <= kMostNegative) {
      return Json(magnitude == kMostNegative ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(magnitude));
    }
    return Json(negative ? -approximate : approximate);
  }

  std::optional<Json> parse_decimal(bool negative, std::size_t start) {
    const std::size_t integerStart = pos_;
    while (is_digit(peek())) ++pos_;
    const std::string_view integer = text_.substr(integerStart, pos_ - integerStart);
    if (integer.size() > 1 && integer[0] == '0') return fail_at("a number may not start with a zero", integerStart);
    std::string_view fraction;
    bool hasPoint = false;
    if (peek() == '.') {
      hasPoint = true;
      const std::size_t fractionStart = ++pos_;
      while (is_digit(peek())) ++pos_;
      fraction = text_.substr(fractionStart, pos_ - fractionStart);
    }
    if (integer.empty() && fraction.empty()) return fail_at("expected a number", start);
    std::string_view exponent;
    bool hasExponent = false;
    if (peek() == 'e' || peek() == 'E') {
      hasExponent = true;
      const std::size_t exponentStart = ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      const std::size_t digitsStart = pos_;
      while (is_digit(peek())) ++pos_;
      if (pos_ == digitsStart) return fail("expected the digits of an exponent");
      exponent = text_.substr(exponentStart, pos_ - exponentStart);
    }
    if (!hasPoint && !hasExponent) {
      std::uint64_t magnitude = 0;
      auto [end, error] = std::from_chars(integer.data(), integer.data() + integer.size(), magnitude);
      const bool overflow = error == std::errc::result_out_of_range;
      if (overflow) {
        return integer_value(negative, magnitude, true, decimal_double(integer, {}, {}));
      }
      return integer_value(negative, magnitude, false, 0);
    }
    const double value = decimal_double(integer, fraction, exponent);
    return Json(negative ? -value : value);
  }

  // The nearest double; values beyond its range become infinity or zero as in the language JSON5 comes from.
  static double decimal_double(std::string_view integer, std::string_view fraction, std::string_view exponent) {
    std::string plain(integer.empty() ? "0" : integer);
    plain += '.';
    plain += fraction.empty() ? "0" : fraction;
    if (!exponent.empty()) {
      plain += 'e';
      plain += exponent;
    }
    double value = 0;
    auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc::result_out_of_range) return value;
    // Out of range: the side of 1 that the first significant digit lies on decides between infinity and zero.
    const bool small = !exponent.empty() && exponent[0] == '-';
    const bool integerIsZero = integer.find_first_not_of('0') == std::string_view::npos;
    return small || (exponent.empty() && integerIsZero) ? 0.0 : std::numeric_limits<double>::infinity();
  }
};

std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t at = 0; at < offset && at < text.size();) {
    auto decoded = decode_utf8(text, at);
    const std::size_t length = decoded ? decoded->length : 1;
    const char32_t c = decoded ? decoded->value : 0xFFFD;
    at += length;
    if (c == '\r' && at < text.size() && text[at] == '\n' && at < offset) ++at;
    if (is_line_terminator(c)) {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

}  // namespace

std::string Json5Error::text() const { return fmt::format("line {}, column {}: {}", line, column, reason); }

Result<Json, Json5Error> parse_json5(std::string_view text) {
  Reader reader(text);
  std::optional<Json> value = reader.document();
  if (value) return std::move(*value);
  const Failure& failure = *reader.failure;
  auto [line, column] = line_and_column(text, failure.offset);
  return Json5Error{failure.reason, line, column};
}

}  // namespace velmora
