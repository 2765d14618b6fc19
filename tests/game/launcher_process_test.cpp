#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <thread>

#include "base/json.h"
#include "game/client_settings_file.h"
#include "platform/process.h"
#include "platform/shared_output_file.h"
#include "support/app_fixture.h"
#include "support/temp_folder.h"
#include "test_paths.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The built launcher over scratch folders, started through env so that only its environment changes.
struct LauncherRun {
  std::vector<std::string> arguments;
  std::filesystem::path outputFile;
  std::filesystem::path errorFile;

  Result<platform::ChildProcess, std::string> start(const std::filesystem::path& root,
                                                    std::vector<std::string> prefix = {}) const {
    auto output = platform::SharedOutputFile::create(outputFile, platform::FileKind::sharedFile);
    auto errors = platform::SharedOutputFile::create(errorFile, platform::FileKind::sharedFile);
    if (!output || !errors) return err(std::string("cannot create the output files"));
    std::vector<std::string> all = std::move(prefix);
    const std::vector<std::string> launcher = {"/usr/bin/env",
                                               "XDG_CONFIG_HOME=" + (root / "config").string(),
                                               "XDG_DATA_HOME=" + (root / "data").string(),
                                               "VELMORA_DEPLOYMENT=",
                                               "ProgramFiles=",
                                               VELMORA_BINARY,
                                               "invoke"};
    all.insert(all.end(), launcher.begin(), launcher.end());
    all.insert(all.end(), arguments.begin(), arguments.end());
    const std::filesystem::path program = all.front();
    all.erase(all.begin());
    return platform::spawn({.program = program,
                            .arguments = all,
                            .workingFolder = root,
                            .output = output->first(),
                            .errors = errors->first()});
  }
};

// A private process list: the launcher's own game check then sees only the games it starts, not those of tests
// running at the same time.
const std::vector<std::string> kOwnProcessList = {"/usr/bin/unshare", "--user", "--map-root-user", "--pid", "--fork",
                                                  "--mount-proc"};

bool private_process_list_available() {
  std::vector<std::string> arguments(kOwnProcessList.begin() + 1, kOwnProcessList.end());
  arguments.push_back("/bin/true");
  auto probe = platform::spawn({.program = kOwnProcessList[0],
                                .arguments = arguments,
                                .workingFolder = "/",
                                .output = platform::OutputTarget::nothing(),
                                .errors = platform::OutputTarget::nothing()});
  return probe && probe->wait() == 0;
}

TEST(LauncherProcess, InvokeLaunchWaitsForTheGameAndReportsItsEnd) {
  if (!private_process_list_available()) GTEST_SKIP() << "no private process list (unshare) on this machine";
  test::TempFolder root;
  const std::filesystem::path game = root.path() / "game";
  test::install_substitute_game(game, R"({"game": {"exitAfterMs": 300}})");
  test::write_text(root.path() / "config" / "Velmora" / "settings.json",
                   Json{{"gamePath", game.string()}, {"launchArgs", " -x   y "}, {"serverPasswords", {{"main", "pw"}}}}
                       .dump());

  LauncherRun run{{"launch", "--wait-game"}, root.path() / "out", root.path() / "err"};
  auto launcher = run.start(root.path(), kOwnProcessList);
  ASSERT_TRUE(launcher.ok()) << launcher.error();
  EXPECT_EQ(launcher->wait(), 0) << test::read_text(run.errorFile);

  const std::string output = test::read_text(run.outputFile);
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(output.back(), '\n');
  EXPECT_EQ(Json::parse(output)["runningServer"], "main");

  const std::filesystem::path profile = root.path() / "config" / "Velmora" / "profiles" / "main";
  EXPECT_EQ(test::read_text(run.errorFile),
            "{\"event\":\"window\",\"payload\":{\"call\":\"minimize\"}}\n"
            "{\"event\":\"window\",\"payload\":{\"call\":\"restore\"}}\n"
            "{\"event\":\"game-exited\",\"payload\":{\"server\":\"main\",\"success\":true,\"logPath\":" +
                json_string_literal((profile / "Logs" / "launcher-game-output.log").string()) + "}}\n");
  EXPECT_EQ(Json::parse(test::read_text(profile / "substitute-game-args.json"))["argv"],
            Json::array({"--dataPath", profile.string(), "--connect", "203.0.113.10", "--pw", "pw", "-x", "y"}));
}

// Every profile preparation rewrites the client settings file. The launcher is killed the moment the write
// shows on disk (its temporary sibling appears, or the file itself changes): the file must still be whole.
// The launcher is stopped in the middle of writing the profile's client settings, every time: a file size limit
// below the file's size ends it with SIGXFSZ once the write passes the limit. The file stays the whole old one.
TEST(LauncherProcess, KilledWhileWritingClientSettingsLeavesAWholeFile) {
  test::TempFolder root;
  const std::filesystem::path profile = root.path() / "config" / "Velmora" / "profiles" / "main";
  const std::filesystem::path settingsFile = profile / "clientsettings.json";
  for (int round = 0; round < 3; ++round) {
    const std::string blob(2'000'000 + round, static_cast<char>('a' + round));
    const std::string original = Json{{"stringSettings", {{"blob", blob}}}, {"round", round}}.dump();
    test::write_text(settingsFile, original);

    LauncherRun run{{"get_client_settings"}, root.path() / "out", root.path() / "err"};
    auto launcher = run.start(root.path(), {"/usr/bin/prlimit", "--fsize=1000000"});
    ASSERT_TRUE(launcher.ok()) << launcher.error();
    EXPECT_EQ(launcher->wait(), -1) << "round " << round << ": the launcher was not stopped while writing";
    EXPECT_EQ(test::read_text(settingsFile), original) << "round " << round;
  }
}

// A process limit the launcher's threads do not fit in (RLIMIT_NPROC binds only a user without the right to raise
// it, so the launcher runs as nobody): it says why it cannot start and exits 1, instead of dying of the escaped
// exception. A limit of one leaves no room even for the thread the web engine's library starts as it is loaded,
// before the launcher's own code runs.
TEST(LauncherProcess, AStartThatCannotMakeItsThreadsSaysSoAndExits1) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  for (const char* limit : {"--nproc=2", "--nproc=4", "--nproc=8"}) {
    test::TempFolder root;
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(root.path().c_str(), kNobody, kNobody), 0);
    LauncherRun run{{"get_state"}, root.path() / "out", root.path() / "err"};
    auto launcher = run.start(root.path(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                            "/usr/bin/prlimit", limit, "--"});
    ASSERT_TRUE(launcher.ok()) << launcher.error();
    EXPECT_EQ(launcher->wait(), 1) << limit;
    const std::string errors = test::read_text(root.path() / "err");
    EXPECT_EQ(errors.rfind("velmora: не удалось запустить лаунчер: ", 0), 0u) << limit << ": " << errors;
    EXPECT_EQ(test::read_text(root.path() / "out"), "") << limit;
  }
}

}  // namespace
}  // namespace velmora
