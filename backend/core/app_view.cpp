#include "core/app_view.h"

namespace velmora {
namespace {

Json server_view(const ServerConfig& server, const Settings& settings) {
  return {
      {"id", server.id},
      {"name", server.name},
      {"address", effective_address(server, settings)},
      {"directAddress", direct_address(server, settings)},
      {"proxyAddress", server.proxyAddress ? Json(*server.proxyAddress) : Json(nullptr)},
      {"restricted", server.restricted},
      {"access", has_access(server, settings)},
      {"hasPassword", settings.serverPasswords.contains(server.id)},
  };
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json build_app_view(AppState& app) {
  const Settings settings = app.settings.copy();

  Json servers = Json::array();
  for (const ServerConfig& server : app.servers) servers.push_back(server_view(server, settings));

  std::optional<std::string> version;
  if (settings.gamePath && app.gameVersion) version = app.gameVersion(app, *settings.gamePath);

  const std::optional<std::string> runningServer = app.runningServer.copy();

  return {
      {"settings",
       {
           {"selectedServer", settings.selectedServer},
           {"minimizeOnLaunch", settings.minimizeOnLaunch},
           {"useProxy", settings.useProxy},
           {"launchArgs", settings.launchArgs},
           {"embers", settings.embers},
       }},
      {"servers", std::move(servers)},
      {"game", {{"path", optional_text(settings.gamePath)}, {"version", optional_text(version)}}},
      {"runningServer", optional_text(runningServer)},
  };
}

Answer get_state_command(CommandContext& context) { return build_app_view(context.app); }

}  // namespace velmora
