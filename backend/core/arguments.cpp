#include "core/arguments.h"

namespace velmora {

Arguments::Arguments(std::string_view command, Json object) : command_(command), object_(std::move(object)) {}

ArgumentError Arguments::wrong_type(std::string_view key, std::string_view expected, const Json& got) const {
  return {"Команда " + command_ + ": аргумент «" + std::string(key) + "» должен быть " + std::string(expected) +
          ", а получено: " + json_type_name(got)};
}

Result<Json, ArgumentError> Arguments::member(std::string_view key) const {
  auto it = object_.find(key);
  if (it == object_.end()) {
    return ArgumentError{"Команда " + command_ + ": нет аргумента «" + std::string(key) + "»"};
  }
  return *it;
}

Result<std::string, ArgumentError> Arguments::string(std::string_view key) const {
  auto value = member(key);
  if (!value) return err(std::move(value).error());
  if (!value->is_string()) return wrong_type(key, "строкой", *value);
  return value->get<std::string>();
}

Result<bool, ArgumentError> Arguments::boolean(std::string_view key) const {
  auto value = member(key);
  if (!value) return err(std::move(value).error());
  if (!value->is_boolean()) return wrong_type(key, "логическим значением", *value);
  return value->get<bool>();
}

Result<double, ArgumentError> Arguments::number(std::string_view key) const {
  auto value = member(key);
  if (!value) return err(std::move(value).error());
  if (!value->is_number()) return wrong_type(key, "числом", *value);
  return value->get<double>();
}

Result<Json, ArgumentError> Arguments::object(std::string_view key) const {
  auto value = member(key);
  if (value && !value->is_object()) return wrong_type(key, "объектом", *value);
  return value;
}

Result<Json, ArgumentError> Arguments::boolean_or_number(std::string_view key) const {
  auto value = member(key);
  if (value && !value->is_boolean() && !value->is_number()) {
    return wrong_type(key, "логическим значением или числом", *value);
  }
  return value;
}

Result<Arguments, ArgumentError> decode_arguments(std::string_view command, std::string_view argumentsJson) {
  auto parsed = parse_json_strict(argumentsJson);
  if (!parsed) {
    return ArgumentError{"Команда " + std::string(command) + ": аргументы не читаются как JSON: " + parsed.error()};
  }
  if (!parsed->is_object()) {
    return ArgumentError{"Команда " + std::string(command) + ": аргументы должны быть объектом, а получено: " +
                         json_type_name(*parsed)};
  }
  return Arguments(command, std::move(*parsed));
}

}  // namespace velmora
