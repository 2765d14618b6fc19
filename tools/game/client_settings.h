#pragma once

#include <filesystem>
#include <string>

#include "file_io.h"

namespace substitute_game {

// Rewrites the client settings file the way the game does when it exits: the file is read as a
// JSON object (anything else starts from an empty one), the five value sections are made sure to
// be objects, "stringSettings"."substituteLastExit" gets the exit time, and the result is written
// back sorted and indented.
Failure rewrite_client_settings(const std::filesystem::path& file, const std::string& exit_time);

}  // namespace substitute_game
