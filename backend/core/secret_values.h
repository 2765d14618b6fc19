#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"

namespace velmora {

// The secrets the settings hold: each stored server password, and each password in the launch arguments (the
// argument after "--pw", or the value of "--pw=…").
std::vector<std::string> settings_secrets(const Settings& settings);

// The words that stay readable in the launcher's lines even when a secret equals one: server ids and names, the
// parts of the launcher's folders and of the game folder, and the names the launcher gives its own files and folders.
std::vector<std::string> readable_words(const AppState& app, const Settings& settings);

// Tells the process's log both of the above.
void teach_launcher_log(const AppState& app);

}  // namespace velmora
