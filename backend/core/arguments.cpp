#include "core/arguments.h"

namespace velmora {

Arguments::Arguments(std::string_view command, Json object) : command_(command), object_(std::move(object)) {}

ArgumentError Arguments::wrong_type(std::string_view key, std::string_view expected, const Json& got) const {
  return {"Команда " + command_ + ": аргумент «" + std::string(key) + "» должен быть " + std::string(expected) +
          ", а получено: " + json_type_name(got)};
}

Result<Json, ArgumentError> Arguments::value(std::string_view key) const {
  auto it = object_.find(key);
  if (it == object_.end()) {
    return ArgumentError{"Команда " + command_ + ": нет аргумента «" + std::string(key) + "»"};
  }
  return *it;
}

Result<std::string, ArgumentError> Arguments::string(std::string_view key) const {
  auto member = value(key);
  if (!member) return err(std::move(member).error());
  if (!member->is_string()) return wrong_type(key, "строкой", *member);
  return member->get<std::string>();
}

Result<bool, ArgumentError> Arguments::boolean(std::string_view key) const {
  auto member = value(key);
  if (!member) return err(std::move(member).error());
  if (!member->is_boolean()) return wrong_type(key, "логическим значением", *member);
  return member->get<bool>();
}

Result<double, ArgumentError> Arguments::number(std::string_view key) const {
  auto member = value(key);
  if (!member) return err(std::move(member).error());
  if (!member->is_number()) return wrong_type(key, "числом", *member);
  return member->get<double>();
}

Result<Json, ArgumentError> Arguments::object(std::string_view key) const {
  auto member = value(key);
  if (member && !member->is_object()) return wrong_type(key, "объектом", *member);
  return member;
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
