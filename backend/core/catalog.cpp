#include "core/catalog.h"

#include <algorithm>

#include "core/settings.h"

namespace velmora {
namespace {

using Optional = bool;
constexpr Optional kRequired = false;
constexpr Optional kMayBeAbsent = true;

Result<void, std::string> read_text(const Json& entry, const char* key, Optional optional, bool nullable,
                                    std::optional<std::string>& out) {
  auto it = entry.find(key);
  if (it == entry.end()) {
    if (optional) return {};
    return err(std::string("нет обязательного ключа \"") + key + "\"");
  }
  if (nullable && it->is_null()) return {};
  if (!it->is_string()) {
    return err(std::string("ключ \"") + key + "\": ожидалась строка, получено: " + json_type_name(*it));
  }
  out = it->get<std::string>();
  return {};
}

Result<void, std::string> read_flag(const Json& entry, const char* key, Optional optional, bool& out) {
  auto it = entry.find(key);
  if (it == entry.end()) {
    if (optional) return {};
    return err(std::string("нет обязательного ключа \"") + key + "\"");
  }
  if (!it->is_boolean()) {
    return err(std::string("ключ \"") + key + "\": ожидалось логическое значение, получено: " +
               json_type_name(*it));
  }
  out = it->get<bool>();
  return {};
}

Result<ServerConfig, std::string> parse_entry(const Json& entry) {
  if (!entry.is_object()) return err("элемент каталога не объект: " + json_type_name(entry));
  ServerConfig server;
  std::optional<std::string> id, name, address;
  for (auto step : {read_text(entry, "id", kRequired, false, id), read_text(entry, "name", kRequired, false, name),
                    read_text(entry, "address", kRequired, false, address),
                    read_text(entry, "proxyAddress", kMayBeAbsent, true, server.proxyAddress),
                    read_text(entry, "modsArchive", kMayBeAbsent, true, server.modsArchive),
                    read_flag(entry, "modsPassword", kMayBeAbsent, server.modsPassword),
                    read_text(entry, "modsFolder", kMayBeAbsent, true, server.modsFolder),
                    read_flag(entry, "listed", kMayBeAbsent, server.listed),
                    read_flag(entry, "restricted", kRequired, server.restricted)}) {
    if (!step) return err(std::move(step).error());
  }
  if (!is_server_id(*id)) {
    return err("ключ \"id\": нужно от 1 до 64 латинских букв, цифр, \"-\" или \"_\", получено: " + *id);
  }
  server.id = std::move(*id);
  server.name = std::move(*name);
  server.address = std::move(*address);
  return server;
}

}  // namespace

bool is_server_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

Result<std::vector<ServerConfig>, std::string> parse_catalog(const Json& entries) {
  if (!entries.is_array()) return err("каталог серверов должен быть массивом, получено: " + json_type_name(entries));
  std::vector<ServerConfig> servers;
  for (size_t i = 0; i < entries.size(); ++i) {
    auto server = parse_entry(entries[i]);
    if (!server) return err("сервер " + std::to_string(i + 1) + ": " + server.error());
    // The id names the profile folder and keys the stored password: two servers with one id would share both.
    for (size_t j = 0; j < servers.size(); ++j) {
      if (servers[j].id == server->id) {
        return err("сервер " + std::to_string(i + 1) + ": id \"" + server->id + "\" уже есть у сервера " +
                   std::to_string(j + 1) + " (у них были бы один профиль и один пароль)");
      }
    }
    servers.push_back(std::move(*server));
  }
  if (servers.empty()) return err(std::string("в каталоге нет ни одного сервера: нужен хотя бы один"));
  return servers;
}

Result<std::vector<ServerConfig>, std::string> parse_catalog(std::string_view text) {
  auto entries = parse_json_strict(text);
  if (!entries) return err(std::move(entries).error());
  return parse_catalog(*entries);
}

const ServerConfig* find_server(const std::vector<ServerConfig>& servers, std::string_view id) {
  for (const ServerConfig& server : servers) {
    if (server.id == id) return &server;
  }
  return nullptr;
}

bool has_access(const ServerConfig& server, const Settings& settings) {
  if (!server.restricted) return true;
  auto entry = settings.serverAccess.find(server.id);
  return entry == settings.serverAccess.end() || entry->second;
}

std::string direct_address(const ServerConfig& server, const Settings& settings) {
  auto override = settings.serverAddresses.find(server.id);
  return override != settings.serverAddresses.end() ? override->second : server.address;
}

std::string effective_address(const ServerConfig& server, const Settings& settings) {
  if (settings.serverAddresses.contains(server.id)) return direct_address(server, settings);
  if (settings.useProxy && server.proxyAddress) return *server.proxyAddress;
  return server.address;
}

void correct_selected_server(const std::vector<ServerConfig>& servers, Settings& settings) {
  const ServerConfig* selected = find_server(servers, settings.selectedServer);
  if (selected && has_access(*selected, settings)) return;
  for (const ServerConfig& server : servers) {
    if (has_access(server, settings)) {
      settings.selectedServer = server.id;
      return;
    }
  }
  // The stored text came from the settings file; it names the profile folder that commands open and write.
  if (!is_server_id(settings.selectedServer)) {
    settings.selectedServer = servers.empty() ? Settings{}.selectedServer : servers.front().id;
  }
}

}  // namespace velmora
