#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace substitute_game {

// The game's command line as the launcher builds it: three options that each take the next
// argument, and free arguments kept in order.
struct GameArguments {
  std::vector<std::string> argv;  // every argument after the program name, unchanged
  std::optional<std::string> data_path;
  std::optional<std::string> connect;
  std::optional<std::string> pw;
  std::vector<std::string> free;
};

GameArguments parse_game_arguments(const std::vector<std::string>& arguments);

// --dataPath when given, else the player's ordinary data folder under the user's config folder.
std::filesystem::path effective_data_folder(const GameArguments& arguments);

// The record tests read back: one compact JSON object, keys in a fixed order.
std::string argument_record(const GameArguments& arguments, int pid, const std::string& cwd);

}  // namespace substitute_game
