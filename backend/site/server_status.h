#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/command.h"

namespace velmora {

struct StatusTarget {
  std::string id;
  std::string address;  // the effective address, with the relay setting as it stands
  bool listed = false;
};

struct ServerStatus {
  std::string id;
  bool online = false;
  std::optional<std::uint32_t> players;
  std::optional<std::uint32_t> max;
};

// The probe and list limits; the product uses these, tests shorten the probe's.
struct StatusLimits {
  std::chrono::milliseconds masterList{20'000};
  std::chrono::milliseconds probe{4'000};
};

// One target per catalog server with a non-empty effective address, in catalog order.
std::vector<StatusTarget> status_targets(AppState& app);

// Looks the listed targets up in the master list (fetched once, and only when one is listed) and probes the
// others over TCP one after another. A listed target is left out when the list is unavailable.
std::vector<ServerStatus> server_status(const std::vector<StatusTarget>& targets, const std::string& masterOrigin,
                                        const StatusLimits& limits = {});

struct PlayerCounts {
  std::uint32_t players = 0;
  std::uint32_t max = 0;
};

// The counts of the first master list entry whose address equals each wanted (normalised) address, none for an
// address the list does not hold; the error says why the list is unavailable.
Result<std::vector<std::optional<PlayerCounts>>, std::string> master_list_counts(const std::vector<std::string>& wanted,
                                                                                  const std::string& masterOrigin,
                                                                                  std::chrono::milliseconds limit);

// The game server's probe: the 8-byte packet out, any 4 bytes back.
bool probe_game_server(const std::string& address, std::chrono::milliseconds limit);

Json status_records(const std::vector<ServerStatus>& statuses);

Answer server_status_command(CommandContext& context);

}  // namespace velmora
