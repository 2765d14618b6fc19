#include "base/json.h"

#include <charconv>
#include <optional>
#include <set>
#include <vector>

#include "base/text.h"

namespace velmora {
namespace {

bool is_number_byte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// A number token beyond the range of a double, as the largest finite double of its sign; nothing for any other.
// from_chars, unlike strtod, does not depend on the locale the window may have set.
std::optional<std::string> clamped_number(std::string_view token) {
  double value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc::result_out_of_range || end != token.data() + token.size()) return std::nullopt;
  const size_t exponent = token.find_first_of("eE");
  const bool underflow = exponent != std::string_view::npos && exponent + 1 < token.size() && token[exponent + 1] == '-';
  if (underflow) return std::nullopt;
  return token.starts_with('-') ? "-1.7976931348623157e308" : "1.7976931348623157e308";
}

}  // namespace

Result<std::string, std::string> screen_json_text(std::string_view text, size_t depthLimit) {
  std::string screened;
  size_t copiedUpTo = 0;
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') return err(std::string("нулевой байт в тексте JSON"));
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > depthLimit) return err("вложенность глубже " + std::to_string(depthLimit) + " уровней");
    } else if (c == '}' || c == ']') {
      if (depth > 0) --depth;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = i;
      while (end < text.size() && is_number_byte(text[end])) ++end;
      if (auto clamped = clamped_number(text.substr(i, end - i))) {
        screened.append(text.substr(copiedUpTo, i - copiedUpTo));
        screened += *clamped;
        copiedUpTo = end;
      }
      i = end - 1;
    }
  }
  if (copiedUpTo == 0) return std::string(text);
  screened.append(text.substr(copiedUpTo));
  return screened;
}

Result<Json, std::string> parse_json_strict(std::string_view text) {
  auto screened = screen_json_text(text);
  if (!screened) return err(std::move(screened).error());
  std::vector<std::set<std::string>> keysPerObject;
  std::optional<std::string> repeatedKey;
  const Json::parser_callback_t watchKeys = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        keysPerObject.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!keysPerObject.empty()) keysPerObject.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!keysPerObject.empty() && !keysPerObject.back().insert(parsed.get<std::string>()).second &&
            !repeatedKey) {
          repeatedKey = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    Json value = Json::parse(screened->begin(), screened->end(), watchKeys);
    if (repeatedKey) return err("ключ \"" + escape_control_characters(*repeatedKey, 64) + "\" повторяется");
    return value;
  } catch (const Json::parse_error& e) {
    // The parser's own text quotes what it last read, which may be a password: only the position is told.
    return err("неверный JSON: ошибка в байте " + std::to_string(e.byte));
  } catch (const Json::exception&) {
    return err(std::string("неверный JSON"));
  }
}
std::string to_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string json_string_literal(std::string_view text) { return to_compact_json(Json(std::string(text))); }

std::string json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "логическое значение";
    case Json::value_t::string:
      return "строка";
    case Json::value_t::object:
      return "объект";
    case Json::value_t::array:
      return "массив";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "число";
    default:
      return "значение";
  }
}

}  // namespace velmora
