#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "game/game_process.h"
#include "game/profiles.h"
#include "platform/headless_shell.h"
#include "platform/process.h"
#include "support/temp_folder.h"

namespace velmora::test {

// Holds the headless shell's output stream, so it exists before the shell that writes to it.
struct EventSink {
  std::ostringstream stream;
};

// The headless shell, plus a way to wait until an emit has returned: a test that ends right after an event must
// not destroy the shell while the emitting thread is still inside it.
class WatchingShell : private EventSink, public platform::HeadlessShell {
 public:
  WatchingShell();

  void emit(std::string_view event, const Json& payload) override;
  Result<void, std::string> open(std::string_view target) override;

  // The payload of the first event of that name whose emit has finished; fails the test after `limit`.
  std::optional<Json> wait_for_payload(std::string_view name, std::chrono::seconds limit = std::chrono::seconds(30));
  // The names of the events so far, in order.
  std::vector<std::string> event_names();

  std::optional<std::string> openFailure;  // when set, the opener fails with this text

 private:
  std::mutex finishedLock_;
  std::condition_variable finishedChanged_;
  std::vector<Json> finished_;
};

// prepare_profile under the profile lock, as every command calls it.
inline Result<std::filesystem::path, std::error_code> prepare_profile_locked(AppState& app, std::string_view serverId,
                                                                             std::string_view settingsFileName) {
  return app.profileFiles.with([&](ProfileFiles& held) { return prepare_profile(app, held, serverId, settingsFileName); });
}

// A launcher state over one scratch folder (roaming = root/config, local = root/data) with the built-in catalog.
class GameFixture {
 public:
  explicit GameFixture(Settings settings = {});
  // Game watchers still running leave the state and the shell alone from here on.
  ~GameFixture();

  AppState& app() { return *app_; }
  WatchingShell& shell() { return shell_; }
  const std::filesystem::path& root() const { return folder_.path(); }
  std::filesystem::path game_folder() const { return root() / "game"; }
  std::filesystem::path default_data() const { return root() / "config" / "VintagestoryData"; }
  std::filesystem::path profile(const std::string& id) const { return app_->folders.profiles() / id; }

  // Installs the substitute game into game_folder() with `config` as substitute-game.json and stores its path.
  // With `plainLibrary` the library lacks the UTF-16 name, so the game uses "clientsettings.json".
  void install_game(const std::string& config = "", bool plainLibrary = false);

 private:
  TempFolder folder_;
  WatchingShell shell_;
  std::unique_ptr<AppState> app_;
};

// A substitute game started directly by the test, as a player would start one outside the launcher; killed and
// reaped when the test ends.
class OutsideGame {
 public:
  OutsideGame(const std::filesystem::path& gameFolder, const std::filesystem::path& dataFolder,
              const std::string& executableName = "Vintagestory.exe");
  OutsideGame(const OutsideGame&) = delete;
  ~OutsideGame();

  platform::ChildProcess& process() { return process_; }

 private:
  platform::ChildProcess process_;
};

// Copies the substitute game into `folder` under `executableName`, with `config` beside it.
void install_game_as(const std::filesystem::path& folder, const std::string& executableName,
                     const std::string& config);

}  // namespace velmora::test
