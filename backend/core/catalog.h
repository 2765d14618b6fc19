#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace velmora {

struct Settings;

struct ServerConfig {
  std::string id;
  std::string name;
  std::string address;
  std::optional<std::string> proxyAddress;
  std::optional<std::string> modsArchive;
  bool modsPassword = false;
  std::optional<std::string> modsFolder;
  bool listed = false;
  bool restricted = false;
};

// The catalog in text order; a missing required key or a wrong type is a failure with the parser's text.
Result<std::vector<ServerConfig>, std::string> parse_catalog(std::string_view text);
Result<std::vector<ServerConfig>, std::string> parse_catalog(const Json& entries);

const ServerConfig* find_server(const std::vector<ServerConfig>& servers, std::string_view id);

bool has_access(const ServerConfig& server, const Settings& settings);
std::string effective_address(const ServerConfig& server, const Settings& settings);
std::string direct_address(const ServerConfig& server, const Settings& settings);

// Keeps an accessible selection, else picks the first accessible server, else keeps the stored one.
void correct_selected_server(const std::vector<ServerConfig>& servers, Settings& settings);

}  // namespace velmora
