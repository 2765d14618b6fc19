#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/command.h"
#include "platform/known_folders.h"

namespace velmora {

// A game folder is an absolute path holding the regular files Vintagestory.exe and then VintagestoryAPI.dll (links
// followed); a relative path, or one holding a NUL, is no game folder.
bool is_game_folder(const std::filesystem::path& folder);

// Where the game is usually installed, in the order they are tried, made absolute; unknown bases and paths that are
// not UTF-8 are left out.
std::vector<std::filesystem::path> game_folder_candidates(const platform::KnownFolders& known);

// The stored folder when it still passes the check, else the first candidate that does, else none.
std::optional<std::string> discover_game_folder(const std::optional<std::string>& stored,
                                                const platform::KnownFolders& known);

Answer choose_game_folder_command(CommandContext& context);

}  // namespace velmora
