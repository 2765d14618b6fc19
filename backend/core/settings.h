#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "platform/file_bytes.h"

namespace velmora {

// The launcher's persisted settings; members in the order of the keys in settings.json.
struct Settings {
  std::optional<std::string> gamePath;
  std::string selectedServer = "main";
  bool minimizeOnLaunch = true;
  bool useProxy = false;
  std::string launchArgs;
  bool embers = true;
  std::map<std::string, std::string> serverPasswords;
  std::map<std::string, std::string> serverAddresses;
  std::map<std::string, bool> serverAccess;

  bool operator==(const Settings&) const = default;
};

// The longest text the player may store as one setting (a server password, launch arguments, a server id):
// far more than any of them needs, and well inside the settings file's own bound.
inline constexpr size_t kStoredTextLimit = size_t{64} << 10;

// Why `text` cannot be stored as a setting, to follow "аргумент «…» ", or none. A NUL would silently cut it where
// it reaches the game's command line.
std::optional<std::string> stored_text_refusal(std::string_view text);

// A damaged, foreign or partial file (also one starting with a byte-order mark) yields the defaults, silently; the
// file is left as it is.
Settings parse_settings(std::string_view text);
Settings load_settings(const std::filesystem::path& file);

std::string serialize_settings(const Settings& settings);

// Written readable by the owner only: the file holds server passwords in plain text. A record whose file would be
// larger than the load reads (kSettingsFileLimit) is refused with SettingsSaveError::tooLarge, the old file kept:
// saving it would lose every setting at the next start.
Result<void, std::error_code> save_settings(const std::filesystem::path& file, const Settings& settings);

enum class SettingsSaveError { tooLarge = 1 };
std::error_code make_error_code(SettingsSaveError error);

}  // namespace velmora

template <>
struct std::is_error_code_enum<velmora::SettingsSaveError> : std::true_type {};
