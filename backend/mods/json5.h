#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace velmora {

// Where and why a JSON5 text was refused; line and column count from 1, columns in code points.
struct Json5Error {
  std::string reason;
  std::size_t line = 0;
  std::size_t column = 0;

  std::string text() const;  // "line 3, column 7: <reason>"
};

// Objects and arrays nested deeper than this are refused, so hostile input cannot exhaust the stack.
inline constexpr std::size_t kJson5MaxDepth = 256;

// Reads one JSON5 value (comments, trailing commas, unquoted keys, single quotes, hexadecimal, Infinity and NaN,
// line continuations, the whole white-space set). The text must be UTF-8. A key repeated in one object counts at
// the place of its last occurrence, with its last value, so that the order of the members tells which came last. A lone surrogate escape becomes U+FFFD. Integers without fraction or
// exponent stay integers when they fit 64 bits.
Result<Json, Json5Error> parse_json5(std::string_view text);

}  // namespace velmora
