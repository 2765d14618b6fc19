#include "game_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/startup.h"
#include "core/deployment.h"
#include "support/app_fixture.h"
#include "test_paths.h"

namespace velmora::test {

WatchingShell::WatchingShell() : HeadlessShell(EventSink::stream, std::nullopt) {}

void WatchingShell::emit(std::string_view event, const Json& payload) {
  HeadlessShell::emit(event, payload);
  std::lock_guard guard(finishedLock_);
  finished_.push_back({{"event", std::string(event)}, {"payload", payload}});
  finishedChanged_.notify_all();
}

Result<void, std::string> WatchingShell::open(std::string_view target) {
  if (openFailure) return err(*openFailure);
  return HeadlessShell::open(target);
}

std::optional<Json> WatchingShell::wait_for_payload(std::string_view name, std::chrono::seconds limit) {
  std::unique_lock guard(finishedLock_);
  std::optional<Json> found;
  finishedChanged_.wait_for(guard, limit, [&] {
    for (const Json& event : finished_) {
      if (event["event"] == name) {
        found = event["payload"];
        return true;
      }
    }
    return false;
  });
  if (!found) ADD_FAILURE() << "no \"" << name << "\" event within " << limit.count() << " s";
  return found;
}

std::vector<std::string> WatchingShell::event_names() {
  std::lock_guard guard(finishedLock_);
  std::vector<std::string> names;
  for (const Json& event : finished_) names.push_back(event["event"]);
  return names;
}

GameFixture::GameFixture(Settings settings)
    : app_(assemble_app_state(load_deployment(std::nullopt).value(), known_folders_in(folder_.path()),
                              std::move(settings))) {}

GameFixture::~GameFixture() { app_->detachedThreads->close(); }

void GameFixture::install_game(const std::string& config, bool plainLibrary) {
  install_substitute_game(game_folder(), config);
  if (plainLibrary) {
    std::filesystem::copy_file(std::filesystem::path(VELMORA_GAME_BUILD_DIR) / "VintagestoryLib-plain.dll",
                               game_folder() / "VintagestoryLib.dll",
                               std::filesystem::copy_options::overwrite_existing);
  }
  app_->settings.with([this](Settings& settings) { settings.gamePath = game_folder().string(); });
}

OutsideGame::OutsideGame(const std::filesystem::path& gameFolder, const std::filesystem::path& dataFolder,
                         const std::string& executableName)
    : process_([&] {
        auto started = platform::spawn({
            .program = gameFolder / executableName,
            .arguments = {"--dataPath", dataFolder.string()},
            .workingFolder = gameFolder,
            .output = platform::OutputTarget::nothing(),
            .errors = platform::OutputTarget::nothing(),
        });
        if (!started) throw std::runtime_error("cannot start the substitute game: " + started.error());
        return std::move(*started);
      }()) {}

OutsideGame::~OutsideGame() {
  process_.kill();
  process_.wait();
}

void install_game_as(const std::filesystem::path& folder, const std::string& executableName,
                     const std::string& config) {
  install_substitute_game(folder, config);
  if (executableName != "Vintagestory.exe") {
    std::filesystem::rename(folder / "Vintagestory.exe", folder / executableName);
  }
}

}  // namespace velmora::test
