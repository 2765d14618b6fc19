#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "site/site_fixture.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Restores the test process's umask, which the launcher started from it inherits.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// The files that hold a secret — the server password (settings.json), the sign-in (the profile's client settings),
// what the game printed with its password argument, the log and the report — are the player's alone after each
// step a player takes, through the real program started with the usual umask 022: a first start that stores a
// password, a sync, a launch and a report. Their folders the launcher made are closed to others as well.
TEST(PrivateFiles, EveryFileHoldingASecretIsThePlayersAloneAfterEachStep) {
  Umask usual(022);
  test::TempFolder root;
  test::SubstituteSite site;
  const fs::path game = root.path() / "game";
  test::install_substitute_game(game, R"({"game": {"exitAfterMs": 300}})");
  const fs::path config = root.path() / "config";
  test::write_text(config / "VintagestoryData" / "clientsettings.json",
                   R"({"stringSettings": {"sessionkey": "ключ-входа", "mptoken": "жетон"}})");
  const std::vector<std::string> environment = {
      "HOME=" + (root.path() / "home").string(),
      "XDG_CONFIG_HOME=" + config.string(),
      "XDG_DATA_HOME=" + (root.path() / "data").string(),
      "XDG_STATE_HOME=" + (root.path() / "state").string(),
      "VELMORA_DEPLOYMENT=" + site.deployment_file().string(),
      "ProgramFiles=",
  };
  const auto invoke = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "invoke");
    auto run = test::run_launcher(arguments, environment);
    EXPECT_EQ(run.exitCode, 0) << arguments[1] << ": " << run.out << run.err;
    return run.exitCode == 0 ? Json::parse(run.out) : Json();
  };

  const fs::path data = config / "Velmora";
  const fs::path profile = data / "profiles" / "main";
  std::vector<fs::path> secrets = {data / "settings.json"};
  const auto expect_private = [&](const std::string& step) {
    for (const fs::path& file : secrets) {
      struct stat status {};
      ASSERT_EQ(::lstat(file.c_str(), &status), 0) << step << ": " << file;
      const mode_t expected = S_ISDIR(status.st_mode) ? 0700 : 0600;
      EXPECT_EQ(status.st_mode & 0777, expected) << step << ": " << file;
    }
  };

  invoke({"set_server_password", R"({"id": "main", "password": "пароль сервера"})"});
  expect_private("a first start that stores a password");

  invoke({"choose_game_folder", "{}", "--pick", game.string()});
  invoke({"sync_mods"});
  secrets.insert(secrets.end(), {root.path() / "state" / "Velmora" / "launcher.log", profile / "mods-state.json"});
  expect_private("a sync");

  // An older launcher's copy of the game's output, readable by all: it is made the player's alone as it is reused.
  test::write_text(profile / "Logs" / "launcher-game-output.log", "--pw пароль сервера\n");
  fs::permissions(profile / "Logs" / "launcher-game-output.log", fs::perms(0644));
  invoke({"launch", "{}", "--wait-game"});
  secrets.insert(secrets.end(), {profile, profile / "Logs" / "launcher-game-output.log"});
  expect_private("a launch");
  // The game rewrites its settings file as it pleases (this one through a new file, with the umask's 0644): the
  // profile folder keeps it from others, and the launcher's next touch makes it the player's alone again.
  invoke({"get_client_settings"});
  const std::size_t before = secrets.size();
  for (const char* name : {"clientsettings.json", "fplayclientsettings.json"}) {
    if (fs::exists(profile / name)) secrets.push_back(profile / name);
  }
  EXPECT_EQ(secrets.size(), before + 1) << "one client settings file in the profile";
  expect_private("the settings read after the game");

  const Json report = invoke({"make_support_report"});
  ASSERT_TRUE(report.is_object()) << report;
  secrets.push_back(report.at("path").get<std::string>());
  expect_private("a report");
}

}  // namespace
}  // namespace velmora
