#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velmora {

// Key order is part of what the page and the files see, so the bridge keeps insertion order.
using Json = nlohmann::ordered_json;

// Parses one JSON value; trailing text, invalid UTF-8 and a key repeated inside one object are failures.
Result<Json, std::string> parse_json_strict(std::string_view text);

// Compact form with non-ASCII characters kept as UTF-8; invalid UTF-8 becomes U+FFFD instead of failing.
std::string to_compact_json(const Json& value);

// A JSON string literal for `text`, escaped by the JSON rules with UTF-8 kept.
std::string json_string_literal(std::string_view text);

// "string", "boolean", ... for argument and file errors.
std::string json_type_name(const Json& value);

}  // namespace velmora
