#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "base/json.h"
#include "core/catalog.h"
#include "core/deployment.h"
#include "core/folders.h"
#include "core/lifeline.h"
#include "core/settings.h"
#include "platform/known_folders.h"
#include "platform/self_update.h"

namespace velmora {

// A launcher update downloaded and verified, not yet installed.
struct PendingUpdate {
  std::string version;
  Json description;
  platform::PackageFile package;
};

// The bytes of a package download that ended early, kept so that the next check goes on from them instead of
// starting over (a slow line may need several checks for a large package).
struct PartialUpdate {
  std::string url;
  std::string signature;  // the bytes are only worth keeping for the same signed package
  platform::PackageFile package;
};

// Held while a server profile's files are read and rewritten (the client settings are prepared before every read,
// change and launch), so that two commands never interleave their read-modify-write of one file. Only the lock can
// make one: a function that rewrites a profile takes it as proof that the caller holds the lock.
class ProfileFiles {
 private:
  ProfileFiles() = default;
  friend class Guarded<ProfileFiles>;
};

struct VersionCache {
  std::optional<std::string> probedFolder;
  std::optional<std::string> version;
};

// The one live state of the backend, shared by every command task. What changes is reached only under its own lock
// (Guarded); no two of those locks are ever held together, except that profileFiles is taken first and others may
// be taken while it is held (never the other way round).
struct AppState {
  AppState(Deployment deployment, platform::KnownFolders known, Settings settings);

  const Deployment deployment;
  const std::vector<ServerConfig>& servers;
  const platform::KnownFolders known;
  const Folders folders;

  Guarded<Settings> settings;
  Guarded<std::optional<std::string>> runningServer;
  Guarded<VersionCache> versionCache;
  Guarded<ProfileFiles> profileFiles;

  // The game version for a game folder, as the view shows it; the composition root hands in the game's probe.
  std::function<std::optional<std::string>(AppState&, const std::string& gamePath)> gameVersion;

  Guarded<std::optional<PendingUpdate>> pendingUpdate;
  Guarded<std::optional<PartialUpdate>> partialUpdate;
  std::atomic<bool> updateCheckBusy{false};
  // The installed tree the launcher replaces with an update, or, when there is none, why it cannot update itself.
  std::optional<std::filesystem::path> updateTree;
  std::string noSelfUpdateReason;
  std::atomic<bool> noSelfUpdateReported{false};
  std::atomic<bool> modSyncBusy{false};
  // The player asked the running sync to stop; cleared when the next one starts.
  std::atomic<bool> modSyncCancel{false};

  // What the threads nobody waits for (the game watcher) hold on to, so that they reach this state and the shell
  // only while both live: whoever owns them closes it before either goes.
  const std::shared_ptr<Lifeline> detachedThreads = std::make_shared<Lifeline>();

  // Changes the settings and saves them, both under the settings' lock, so that saves never interleave.
  Result<void, std::error_code> change_settings(const std::function<void(Settings&)>& change);
};

}  // namespace velmora
