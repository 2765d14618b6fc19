#include "site/server_status.h"

#include <exception>

#include "core/catalog.h"
#include "platform/network_probe.h"
#include "site/http_client.h"
#include "site/master_list.h"
#include "site/site_client.h"

namespace velmora {
namespace {

constexpr unsigned char kProbePacket[8] = {0x00, 0x00, 0x00, 0x04, 0x08, 0x0F, 0x52, 0x00};
constexpr std::size_t kProbeReply = 4;

}  // namespace

Result<std::vector<std::optional<PlayerCounts>>, std::string> master_list_counts(const std::vector<std::string>& wanted,
                                                                                  const std::string& masterOrigin,
                                                                                  std::chrono::milliseconds limit) {
  auto response = http_get({masterOrigin + "/api/v1/servers/list", launcher_headers(), {.body = OverallDeadline(limit)}});
  if (!response) return err(std::move(response).error());
  if (is_error_status(response->status())) return err(http_status_text(response->status()));
  std::vector<std::optional<PlayerCounts>> found(wanted.size());
  BodySource source = [&response](std::span<char> buffer) { return response->read(buffer); };
  auto decoded = decode_master_list(source, [&](const MasterListEntry& entry) {
    if (!entry.serverIP) return;
    const std::string address = normalise_game_address(*entry.serverIP);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (!found[i] && wanted[i] == address) found[i] = PlayerCounts{entry.players, entry.maxPlayers};
    }
  });
  if (!decoded) return err(std::move(decoded).error());
  return found;
}

std::vector<StatusTarget> status_targets(AppState& app) {
  const Settings settings = app.settings.copy();
  std::vector<StatusTarget> targets;
  for (const ServerConfig& server : app.servers) {
    std::string address = effective_address(server, settings);
    if (address.empty()) continue;
    targets.push_back({server.id, std::move(address), server.listed});
  }
  return targets;
}

bool probe_game_server(const std::string& address, std::chrono::milliseconds limit) {
  return platform::tcp_exchange(normalise_game_address(address), kProbePacket, kProbeReply, limit);
}

std::vector<ServerStatus> server_status(const std::vector<StatusTarget>& targets, const std::string& masterOrigin,
                                        const StatusLimits& limits) {
  std::vector<std::string> wanted;
  for (const StatusTarget& target : targets) {
    if (target.listed) wanted.push_back(normalise_game_address(target.address));
  }
  std::optional<std::vector<std::optional<PlayerCounts>>> listed;
  if (!wanted.empty()) {
    if (auto counts = master_list_counts(wanted, masterOrigin, limits.masterList)) listed = std::move(*counts);
  }

  std::vector<ServerStatus> statuses;
  std::size_t listedIndex = 0;
  for (const StatusTarget& target : targets) {
    if (!target.listed) {
      statuses.push_back({target.id, probe_game_server(target.address, limits.probe), std::nullopt, std::nullopt});
      continue;
    }
    const std::size_t index = listedIndex++;
    if (!listed) continue;
    if (const auto& counts = (*listed)[index]) {
      statuses.push_back({target.id, true, counts->players, counts->max});
    } else {
      statuses.push_back({target.id, false, std::nullopt, std::nullopt});
    }
  }
  return statuses;
}

Json status_records(const std::vector<ServerStatus>& statuses) {
  Json records = Json::array();
  for (const ServerStatus& status : statuses) {
    Json record = Json::object();
    record["id"] = status.id;
    record["online"] = status.online;
    record["players"] = status.players ? Json(*status.players) : Json(nullptr);
    record["max"] = status.max ? Json(*status.max) : Json(nullptr);
    records.push_back(std::move(record));
  }
  return records;
}

Answer server_status_command(CommandContext& context) {
  const auto targets = status_targets(context.app);
  const std::string origin = context.app.deployment.masterServerOrigin;
  try {
    return status_records(context.pools.blocking.run_and_wait([&] { return server_status(targets, origin); }));
  } catch (const std::exception& failure) {
    return CommandError{"status", failure.what()};
  }
}

}  // namespace velmora
