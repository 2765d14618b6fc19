#include "config.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "file_io.h"

namespace substitute_game {
namespace {

using nlohmann::json;

// Each reader leaves the target alone when the member is absent and answers an error text when
// the member has the wrong type.
Failure read_member(const json& object, const char* name, std::string& target) {
  if (!object.contains(name)) return std::nullopt;
  const json& value = object.at(name);
  if (!value.is_string()) return std::string(name) + " must be a string";
  target = value.get<std::string>();
  return std::nullopt;
}

Failure read_member(const json& object, const char* name, bool& target) {
  if (!object.contains(name)) return std::nullopt;
  const json& value = object.at(name);
  if (!value.is_boolean()) return std::string(name) + " must be true or false";
  target = value.get<bool>();
  return std::nullopt;
}

Failure read_member(const json& object, const char* name, long long& target) {
  if (!object.contains(name)) return std::nullopt;
  const json& value = object.at(name);
  if (!value.is_number_integer()) return std::string(name) + " must be an integer";
  target = value.get<long long>();
  return std::nullopt;
}

Failure read_member(const json& object, const char* name, int& target) {
  long long wide = target;
  if (Failure failure = read_member(object, name, wide)) return failure;
  target = static_cast<int>(wide);
  return std::nullopt;
}

Failure read_member(const json& object, const char* name, std::vector<std::string>& target) {
  if (!object.contains(name)) return std::nullopt;
  const json& value = object.at(name);
  const auto not_text = [](const json& item) { return !item.is_string(); };
  if (!value.is_array() || std::any_of(value.begin(), value.end(), not_text)) {
    return std::string(name) + " must be an array of strings";
  }
  target = value.get<std::vector<std::string>>();
  return std::nullopt;
}

Failure read_version(const json& object, VersionBehaviour& version) {
  for (Failure failure : {read_member(object, "output", version.output),
                          read_member(object, "exitCode", version.exit_code),
                          read_member(object, "hang", version.hang),
                          read_member(object, "floodBytes", version.flood_bytes),
                          read_member(object, "delayMs", version.delay_ms),
                          read_member(object, "leaveChild", version.leave_child)}) {
    if (failure) return "version." + *failure;
  }
  return std::nullopt;
}

Failure read_game(const json& object, GameBehaviour& game) {
  for (Failure failure : {read_member(object, "exitCode", game.exit_code),
                          read_member(object, "exitAfterMs", game.exit_after_ms),
                          read_member(object, "runForever", game.run_forever),
                          read_member(object, "stdoutLines", game.stdout_lines),
                          read_member(object, "stderrLines", game.stderr_lines),
                          read_member(object, "clientSettingsName", game.client_settings_name),
                          read_member(object, "printCommandLine", game.print_command_line),
                          read_member(object, "printEnvironment", game.print_environment)}) {
    if (failure) return "game." + *failure;
  }
  return std::nullopt;
}

Failure read_section(const json& root, const char* name, auto& section, auto reader) {
  if (!root.contains(name)) return std::nullopt;
  const json& value = root.at(name);
  if (!value.is_object()) return std::string(name) + " must be an object";
  return reader(value, section);
}

}  // namespace

std::variant<SubstituteConfig, std::string> load_config(const std::filesystem::path& file) {
  SubstituteConfig config;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return config;
  const std::optional<std::string> text = read_whole_file(file);
  if (!text) return file.string() + ": cannot be read";
  const json root = json::parse(*text, nullptr, false, /*ignore_comments=*/true);
  if (root.is_discarded() || !root.is_object()) return file.string() + ": not a JSON object";
  if (Failure failure = read_section(root, "version", config.version, read_version)) {
    return file.string() + ": " + *failure;
  }
  if (Failure failure = read_section(root, "game", config.game, read_game)) {
    return file.string() + ": " + *failure;
  }
  return config;
}

}  // namespace substitute_game
