#include "site/ping_servers.h"

#include <exception>
#include <future>

#include "core/catalog.h"
#include "platform/network_probe.h"
#include "site/ping_output.h"

namespace velmora {

std::vector<PingTarget> ping_targets(AppState& app) {
  Settings settings = app.settings.copy();
  std::vector<PingTarget> targets;
  for (const ServerConfig& server : app.servers) {
    PingTarget target{server.id, direct_address(server, settings), std::nullopt};
    if (target.direct.empty()) continue;
    if (server.proxyAddress) {
      Settings relayed = settings;
      relayed.useProxy = true;
      target.proxy = effective_address(server, relayed);
    }
    targets.push_back(std::move(target));
  }
  return targets;
}

std::string ping_host(const std::string& address) { return address.substr(0, address.find(':')); }

std::optional<std::uint32_t> ping_address(const std::string& address) {
  const auto output = platform::run_system_ping(ping_host(address));
  if (!output) return std::nullopt;
  return ping_time_from_output(*output);
}

std::vector<PingRecord> ping_all(const std::vector<PingTarget>& targets,
                                 const std::function<std::optional<std::uint32_t>(const std::string&)>& ping) {
  using Pending = std::future<std::optional<std::uint32_t>>;
  auto start = [&ping](const std::optional<std::string>& address) -> Pending {
    if (!address) {
      std::promise<std::optional<std::uint32_t>> none;
      none.set_value(std::nullopt);
      return none.get_future();
    }
    return std::async(std::launch::async, ping, *address);
  };
  std::vector<std::pair<Pending, Pending>> pending;
  pending.reserve(targets.size());
  for (const PingTarget& target : targets) pending.emplace_back(start(target.direct), start(target.proxy));
  std::vector<PingRecord> records;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    records.push_back({targets[i].id, pending[i].first.get(), pending[i].second.get()});
  }
  return records;
}

Json ping_records(const std::vector<PingRecord>& records) {
  Json list = Json::array();
  for (const PingRecord& record : records) {
    Json item = Json::object();
    item["id"] = record.id;
    item["direct"] = record.direct ? Json(*record.direct) : Json(nullptr);
    item["proxy"] = record.proxy ? Json(*record.proxy) : Json(nullptr);
    list.push_back(std::move(item));
  }
  return list;
}

Answer ping_servers_command(CommandContext& context) {
  const auto targets = ping_targets(context.app);
  try {
    return ping_records(ping_all(targets));
  } catch (const std::exception& failure) {
    return CommandError{"ping", failure.what()};
  }
}

}  // namespace velmora
