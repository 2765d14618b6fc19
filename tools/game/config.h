#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace substitute_game {

// What the executable does when started with the single argument --version.
struct VersionBehaviour {
  std::string output = "1.21.6\n";
  int exit_code = 0;
  bool hang = false;
  long long flood_bytes = 0;
  long long delay_ms = 0;    // waits this long before answering
  bool leave_child = false;  // leaves a child behind that holds the output open for 30 seconds
};

// What the executable does when started as the game.
struct GameBehaviour {
  int exit_code = 0;
  long long exit_after_ms = 20000;
  bool run_forever = false;
  std::vector<std::string> stdout_lines = {
      "Vintage Story client v1.21.6 (Stable) starting",
      "[Notification] Client logger started.",
      "[Notification] Loading mods from the data path",
      "[Notification] Connecting to the server...",
  };
  std::vector<std::string> stderr_lines = {
      "[Warning] OpenAL: the default audio device could not be opened, sound is off",
  };
  // Like some real builds and mods, prints its whole command line (standard output and client-main.log) and its
  // environment (standard output) at start.
  bool print_command_line = false;
  bool print_environment = false;
  // Empty: the name the installed library holds, as the real game decides it (see settings_file_name).
  std::string client_settings_name;
};

struct SubstituteConfig {
  VersionBehaviour version;
  GameBehaviour game;
};

// The file read from the executable's folder.
inline constexpr const char* kConfigFileName = "substitute-game.json";

// A missing file gives the defaults; a file that does not parse or holds a member of the wrong type
// is an error, so a mistyped test set-up does not silently run with defaults.
std::variant<SubstituteConfig, std::string> load_config(const std::filesystem::path& file);

}  // namespace substitute_game
