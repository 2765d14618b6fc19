#pragma once

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

#include "core/app_state.h"
#include "core/dispatch.h"
#include "platform/headless_shell.h"
#include "support/temp_folder.h"

namespace velmora::test {

// Known folders inside one temporary folder: roaming = config, local = data, pictures = Pictures.
platform::KnownFolders known_folders_in(const std::filesystem::path& root);

// A launcher state over scratch folders, built like the program's start, with a headless shell and the pools.
class AppFixture {
 public:
  explicit AppFixture(Settings settings = {});
  // Game watchers still running leave the state and the shell alone from here on.
  ~AppFixture();

  AppState& app() { return *app_; }
  platform::HeadlessShell& shell() { return shell_; }
  const std::filesystem::path& root() const { return folder_.path(); }
  std::filesystem::path settings_file() const { return app_->folders.settingsFile(); }

  // Runs one command through the dispatch and waits for its answer.
  EncodedAnswer call(std::string_view command, std::string argumentsJson = "{}");
  Json call_ok(std::string_view command, std::string argumentsJson = "{}");

  void set_pick_answer(std::optional<std::filesystem::path> path);

 private:
  TempFolder folder_;
  std::ostringstream events_;
  platform::HeadlessShell shell_;
  std::unique_ptr<AppState> app_;
  Pools pools_;
  Runtime runtime_;
};

// Copies the built substitute game into `folder` and gives it the behaviour `config` (substitute-game.json).
void install_substitute_game(const std::filesystem::path& folder, const std::string& config = "");

struct ProcessOutcome {
  int exitCode;
  std::string out;
  std::string err;
};

// The test process's environment with the given entries ("NAME=value") in place of inherited ones of those names.
std::vector<std::string> child_environment(const std::vector<std::string>& environment);

// The built launcher started with `environment` as child_environment makes it; killed if never waited for.
class LauncherRun {
 public:
  LauncherRun(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
  LauncherRun(const LauncherRun&) = delete;
  LauncherRun& operator=(const LauncherRun&) = delete;
  ~LauncherRun();

  ProcessOutcome wait();

 private:
  std::unique_ptr<TempFolder> capture_;
  pid_t pid_ = -1;
};

// Runs the built launcher with the environment of child_environment and waits for it.
ProcessOutcome run_launcher(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

}  // namespace velmora::test
