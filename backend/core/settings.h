#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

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

// A damaged, foreign or partial file yields the defaults, silently; the file is left as it is.
Settings parse_settings(std::string_view text);
Settings load_settings(const std::filesystem::path& file);

std::string serialize_settings(const Settings& settings);

// Written readable by the owner only: the file holds server passwords in plain text.
Result<void, std::error_code> save_settings(const std::filesystem::path& file, const Settings& settings);

}  // namespace velmora
