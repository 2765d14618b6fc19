#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora::platform {

// The launcher's desktop id: the name of its menu entry, icons and metainfo.
inline constexpr const char* kDesktopId = "online.velmora.launcher";

// The Exec value that runs `program` with no arguments, quoted as the desktop entry format asks; nothing for a
// path no entry can hold (not UTF-8, or with control characters).
Result<std::string, std::string> desktop_exec_value(const std::filesystem::path& program);

// The installed tree's menu entry (`entry`, the text of its desktop file) pointed at `program` by absolute path.
Result<std::string, std::string> entry_for_program(const std::string& entry, const std::filesystem::path& program);

// Puts the menu entry and icons of the launcher tree `tree` into the user's data folder `dataHome`
// (applications/ and icons/hicolor/), so that a launcher living in a folder of its own shows in the menu.
// Answers the files written.
Result<std::vector<std::filesystem::path>, std::string> install_desktop_entry(const std::filesystem::path& tree,
                                                                              const std::filesystem::path& dataHome);

// Removes what install_desktop_entry wrote into `dataHome`; answers the files removed.
Result<std::vector<std::filesystem::path>, std::string> remove_desktop_entry(const std::filesystem::path& dataHome);

// The installed tree holding the running program (its bin/velmora), or why there is none.
Result<std::filesystem::path, std::string> tree_of_running_program();

}  // namespace velmora::platform
