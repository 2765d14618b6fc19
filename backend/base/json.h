#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora {

// Key order is part of what the page and the files see, so the bridge keeps insertion order.
using Json = nlohmann::ordered_json;

// Nesting deeper than this is refused before any parser sees the text, so no reader or writer recurses deeply.
inline constexpr size_t kJsonDepthLimit = 256;

// The text as nlohmann's parser may safely take it, or why it is not JSON: a NUL byte (the parser would stop there
// and ignore the rest) and nesting deeper than `depthLimit` are refused; a number beyond the range of a double
// becomes the largest finite double of its sign, so that such a value in a member nobody reads spoils nothing.
Result<std::string, std::string> screen_json_text(std::string_view text, size_t depthLimit = kJsonDepthLimit);

// Parses one JSON value (screened as above); trailing text, invalid UTF-8 and a key repeated inside one object are
// failures.
Result<Json, std::string> parse_json_strict(std::string_view text);

// Compact form with non-ASCII characters kept as UTF-8; invalid UTF-8 becomes U+FFFD instead of failing.
std::string to_compact_json(const Json& value);

// A JSON string literal for `text`, escaped by the JSON rules with UTF-8 kept.
std::string json_string_literal(std::string_view text);

// "string", "boolean", ... for argument and file errors.
std::string json_type_name(const Json& value);

}  // namespace velmora
