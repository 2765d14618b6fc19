#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view kFplayClientSettingsName = "fplayclientsettings.json";
inline constexpr std::string_view kClientSettingsName = "clientsettings.json";

// Whether the game library's bytes hold the text "fplayclientsettings.json" in UTF-16LE, at any byte offset.
bool library_names_fplay_settings(std::string_view libraryBytes);

// The name of the game's client settings file for the installed build, worked out anew from its
// VintagestoryLib.dll; "clientsettings.json" without a game folder or when the library cannot be read.
std::string client_settings_file_name(const std::optional<std::filesystem::path>& gameFolder);

}  // namespace velmora
