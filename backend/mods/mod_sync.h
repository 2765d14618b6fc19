#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/command.h"
#include "game/game_process.h"
#include "mods/progress.h"
#include "site/http_client.h"

namespace velmora {

// What the command hands to the worker.
struct SyncRequest {
  std::string serverId;
  std::string archiveUrl;
  std::filesystem::path profileFolder;
  std::optional<std::string> password;
  std::optional<std::string> driveFolderId;
};

// Where the Drive folder is read and how long the network may take; tests shorten the limits.
struct SyncNetwork {
  std::string driveWebOrigin;
  std::string driveDownloadOrigin;
  // Archives and Drive files are large: a slow line gets through as long as it keeps a pace.
  HttpLimits limits{.body = MinimumPace(16 * 1024, std::chrono::seconds(30))};
};

struct SyncResult {
  std::size_t updated = 0;
  std::size_t removed = 0;
  bool fallback = false;

  bool operator==(const SyncResult&) const = default;
};

Json sync_result_json(const SyncResult& result);

// The site attempt, then the Drive folder when the site failed and the server has one.
Result<SyncResult, std::string> run_sync(const SyncRequest& request, const SyncNetwork& network,
                                         ProgressEmitter& progress);

struct SyncOptions {
  std::optional<HttpLimits> limits = std::nullopt;  // the product's limits when absent
};

// The command: its guards in order, then the worker on a blocking thread.
Result<Json> sync_mods(AppState& app, platform::Shell& shell, Pools& pools, const SyncOptions& options = {});

Answer sync_mods_command(CommandContext& context);

}  // namespace velmora
