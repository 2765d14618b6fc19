#include "client_settings.h"

#include <nlohmann/json.hpp>

namespace substitute_game {

Failure rewrite_client_settings(const std::filesystem::path& file, const std::string& exit_time) {
  using nlohmann::json;
  json settings = json::object();
  if (const std::optional<std::string> text = read_whole_file(file)) {
    json parsed = json::parse(*text, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) settings = std::move(parsed);
  }
  for (const char* section :
       {"boolSettings", "intSettings", "floatSettings", "stringSettings", "stringListSettings"}) {
    if (!settings[section].is_object()) settings[section] = json::object();
  }
  settings["stringSettings"]["substituteLastExit"] = exit_time;
  const std::string text = settings.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  return write_file_atomically(file, text);
}

}  // namespace substitute_game
