#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace velmora {

// Reads one command's arguments by key; a missing key or a wrong JSON type is the argument error, which names
// the argument and the command. Keys a command does not ask for are ignored.
class Arguments {
 public:
  Arguments(std::string_view command, Json object);

  Result<std::string, ArgumentError> string(std::string_view key) const;
  Result<bool, ArgumentError> boolean(std::string_view key) const;
  Result<double, ArgumentError> number(std::string_view key) const;
  Result<Json, ArgumentError> object(std::string_view key) const;
  // Any JSON value, as sent; only a missing key is an argument error.
  Result<Json, ArgumentError> value(std::string_view key) const;

  // For members of an object argument: the same wording, with the path of the member.
  ArgumentError wrong_type(std::string_view key, std::string_view expected, const Json& got) const;

 private:

  std::string command_;
  Json object_;
};

// The arguments as the page sent them: one JSON object, keys unique within every object.
Result<Arguments, ArgumentError> decode_arguments(std::string_view command, std::string_view argumentsJson);

}  // namespace velmora
