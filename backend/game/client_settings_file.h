#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace velmora {

// The game's client settings as a JSON object. nlohmann::json keeps object members in a std::map, that is sorted
// by name in byte order at every level, which is the order every settings file the launcher writes must have.
using ClientSettings = nlohmann::json;

inline constexpr std::string_view kDamagedSettingsMessage = "Файл настроек игры повреждён";

// folder/name as an object, or nothing: a missing, unreadable, unparsable or non-object file all count as none.
std::optional<ClientSettings> read_settings_leniently(const std::filesystem::path& folder, std::string_view name);

// A file's text as a settings object, or nothing when it is not JSON (nesting deeper than the fixed limit included)
// or not an object.
std::optional<ClientSettings> parse_client_settings(std::string_view text);

// folder/name as an object, nothing when it is missing, not JSON or not an object; a file that exists but cannot be
// read is the system's error, so that the caller never replaces what it could not see.
Result<std::optional<ClientSettings>, std::error_code> read_settings_unless_unreadable(
    const std::filesystem::path& folder, std::string_view name);

// folder/name as an object; fails with the system's text when it cannot be read and with
// "Файл настроек игры повреждён" when it is not JSON or not an object.
Result<ClientSettings, std::string> read_settings_strictly(const std::filesystem::path& folder, std::string_view name);

// The member `name` of `object` as an object, replaced by an empty one when it is absent or of another type.
ClientSettings& member_object(ClientSettings& object, std::string_view name);

// Two spaces per level, `": "` between name and value, members sorted; integers stay integers, decimals decimals.
std::string settings_file_text(const ClientSettings& settings);

// Writes folder/name through the atomic write, so a reader sees either the old file or the whole new one.
Result<void, std::error_code> write_settings(const std::filesystem::path& folder, std::string_view name,
                                             const ClientSettings& settings);

}  // namespace velmora
