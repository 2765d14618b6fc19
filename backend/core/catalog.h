#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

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

// A server id names the server's folders (profile, user mods), so it is a plain name: 1 to 64 ASCII letters,
// digits, "-" or "_". Every id is checked with it before it names a folder, whatever its source.
bool is_server_id(std::string_view id);

// The catalog in text order; a missing required key, a wrong type or an id that is no server id is a failure with
// the parser's text.
Result<std::vector<ServerConfig>, std::string> parse_catalog(std::string_view text);
Result<std::vector<ServerConfig>, std::string> parse_catalog(const Json& entries);

const ServerConfig* find_server(const std::vector<ServerConfig>& servers, std::string_view id);

bool has_access(const ServerConfig& server, const Settings& settings);
std::string effective_address(const ServerConfig& server, const Settings& settings);
std::string direct_address(const ServerConfig& server, const Settings& settings);

// Keeps an accessible selection, else picks the first accessible server, else keeps the stored one when it is a
// server id, else takes the first server of the catalog (or the default id when the catalog is empty).
void correct_selected_server(const std::vector<ServerConfig>& servers, Settings& settings);

}  // namespace velmora
