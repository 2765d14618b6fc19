#include "core/json.h"

#include <set>
#include <vector>

namespace velmora {

Result<Json, std::string> parse_json_strict(std::string_view text) {
  std::vector<std::set<std::string>> keysPerObject;
  std::string repeatedKey;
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
            repeatedKey.empty()) {
          repeatedKey = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), watchKeys);
    if (!repeatedKey.empty()) return err("ключ \"" + repeatedKey + "\" повторяется");
    return value;
  } catch (const Json::exception& e) {
    return err(std::string(e.what()));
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
