#include "game_arguments.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace substitute_game {

GameArguments parse_game_arguments(const std::vector<std::string>& arguments) {
  GameArguments parsed;
  parsed.argv = arguments;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool has_value = i + 1 < arguments.size();
    // An option given as the last argument has no value to take and stays a free argument.
    if (argument == "--dataPath" && has_value) {
      parsed.data_path = arguments[++i];
    } else if (argument == "--connect" && has_value) {
      parsed.connect = arguments[++i];
    } else if (argument == "--pw" && has_value) {
      parsed.pw = arguments[++i];
    } else {
      parsed.free.push_back(argument);
    }
  }
  return parsed;
}

static std::filesystem::path user_config_folder() {
#ifdef _WIN32
  // The roaming application data folder, as the game itself uses on Windows.
  if (const wchar_t* roaming = ::_wgetenv(L"APPDATA"); roaming != nullptr && *roaming != L'\0') return roaming;
  return std::filesystem::path("C:/");
#else
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && *config_home != '\0') return config_home;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : "/";
  }
  return std::filesystem::path(home) / ".config";
#endif
}

std::filesystem::path effective_data_folder(const GameArguments& arguments) {
  if (arguments.data_path) return *arguments.data_path;
  return user_config_folder() / "VintagestoryData";
}

std::string argument_record(const GameArguments& arguments, int pid, const std::string& cwd) {
  const auto text_or_null = [](const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  const nlohmann::ordered_json record = {
      {"argv", arguments.argv},
      {"dataPath", text_or_null(arguments.data_path)},
      {"connect", text_or_null(arguments.connect)},
      {"pw", text_or_null(arguments.pw)},
      {"free", arguments.free},
      {"pid", pid},
      {"cwd", cwd},
  };
  // Arguments are bytes, not necessarily UTF-8; replace what is not rather than fail.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace substitute_game
