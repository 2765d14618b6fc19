#include "support/app_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <future>
#include <sstream>
#include <stdexcept>

#include "app/command_table.h"
#include "app/startup.h"
#include "core/deployment.h"
#include "test_paths.h"

extern char** environ;

namespace velmora::test {

platform::KnownFolders known_folders_in(const std::filesystem::path& root) {
  platform::KnownFolders known;
  known.roamingAppData = root / "config";
  known.localAppData = root / "data";
  known.pictures = root / "Pictures";
  return known;
}

AppFixture::AppFixture(Settings settings)
    : shell_(events_, std::nullopt),
      app_(assemble_app_state(load_deployment(std::nullopt).value(), known_folders_in(folder_.path()),
                              std::move(settings))),
      runtime_{command_table(), *app_, shell_, pools_} {}

AppFixture::~AppFixture() { app_->detachedThreads->close(); }

EncodedAnswer AppFixture::call(std::string_view command, std::string argumentsJson) {
  std::promise<EncodedAnswer> answered;
  auto answer = answered.get_future();
  if (!dispatch(runtime_, command, std::move(argumentsJson),
                [&answered](const Answer& a) { answered.set_value(encode_answer(a)); })) {
    throw std::runtime_error("unknown command " + std::string(command));
  }
  return answer.get();
}

Json AppFixture::call_ok(std::string_view command, std::string argumentsJson) {
  EncodedAnswer answer = call(command, std::move(argumentsJson));
  if (!answer.ok) throw std::runtime_error(std::string(command) + " failed: " + answer.json);
  return Json::parse(answer.json);
}

void AppFixture::set_pick_answer(std::optional<std::filesystem::path> path) { shell_.set_pick_answer(std::move(path)); }

void install_substitute_game(const std::filesystem::path& folder, const std::string& config) {
  const std::filesystem::path built = VELMORA_GAME_BUILD_DIR;
  std::filesystem::create_directories(folder);
  for (const char* name : {"Vintagestory.exe", "VintagestoryAPI.dll", "VintagestoryLib.dll"}) {
    std::filesystem::copy_file(built / name, folder / name, std::filesystem::copy_options::overwrite_existing);
  }
  if (!config.empty()) write_text(folder / "substitute-game.json", config);
}

std::vector<std::string> child_environment(const std::vector<std::string>& environment) {
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    const std::string_view inherited(*e);
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&](const std::string& given) { return name_of(given) == name_of(inherited); });
    if (!replaced) entries.emplace_back(inherited);
  }
  entries.insert(entries.end(), environment.begin(), environment.end());
  return entries;
}

LauncherRun::LauncherRun(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
    : capture_(std::make_unique<TempFolder>()) {
  std::vector<std::string> argvText = {VELMORA_BINARY};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envText = child_environment(environment);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  const auto outFile = capture_->path() / "out";
  const auto errFile = capture_->path() / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int failure = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) throw std::runtime_error("cannot start the launcher");
}

LauncherRun::~LauncherRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

ProcessOutcome LauncherRun::wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(capture_->path() / "out"),
          read_text(capture_->path() / "err")};
}

ProcessOutcome run_launcher(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  return LauncherRun(arguments, environment).wait();
}

}  // namespace velmora::test
