#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/command.h"

namespace velmora {

struct PingTarget {
  std::string id;
  std::string direct;                // the address with the relay never chosen
  std::optional<std::string> proxy;  // the address as if the relay were on; none without a relay
};

struct PingRecord {
  std::string id;
  std::optional<std::uint32_t> direct;
  std::optional<std::uint32_t> proxy;
};

// One target per catalog server with a non-empty direct address, in catalog order.
std::vector<PingTarget> ping_targets(AppState& app);

// The host a ping is sent to: the address up to its first ":".
std::string ping_host(const std::string& address);

// The system ping of one address, as a time in milliseconds.
std::optional<std::uint32_t> ping_address(const std::string& address);

// Every address of every target pinged at once, each on a thread of its own; absent addresses give null at once.
std::vector<PingRecord> ping_all(const std::vector<PingTarget>& targets,
                                 const std::function<std::optional<std::uint32_t>(const std::string&)>& ping =
                                     ping_address);

Json ping_records(const std::vector<PingRecord>& records);

Answer ping_servers_command(CommandContext& context);

}  // namespace velmora
