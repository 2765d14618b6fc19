#pragma once

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <optional>

namespace velmora::platform {

// The path of one of the user's known folders; nothing when the system has none.
std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id);

}  // namespace velmora::platform
