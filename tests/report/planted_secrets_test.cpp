#include <gtest/gtest.h>

#include "base/json.h"
#include "core/settings.h"
#include "game/sign_in.h"
#include "site/site_fixture.h"
#include "support/app_fixture.h"
#include "support/zip_entries.h"

namespace velmora {
namespace {

using test::read_text;
using test::write_text;

const std::string kMainPassword = "ПарольГлавного4411";
const std::string kTestPassword = "ПарольТеста9902";  // the test server's archive asks for it
const std::string kArgumentPassword = "АргументПароль7310";

// The launcher as a program over scratch folders, against the substitute site, syncing and launching for real.
TEST(PlantedSecrets, NeitherTheLogNorTheReportHoldsAny) {
  test::TempFolder root;
  test::SubstituteSite site({"--mods-password", kTestPassword});
  const auto config = root.path() / "config";
  const auto state = root.path() / "state";
  const auto downloads = root.path() / "Downloads";
  std::filesystem::create_directories(downloads);
  write_text(config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + downloads.string() + "\"\n");
  test::install_substitute_game(config / "Vintagestory", R"({"game":{"exitAfterMs":300}})");

  Settings settings;
  settings.selectedServer = "test";
  settings.serverPasswords = {{"main", kMainPassword}, {"test", kTestPassword}};
  settings.launchArgs = "--pw " + kArgumentPassword;
  ASSERT_TRUE(save_settings(config / "Velmora" / "settings.json", settings));
  std::vector<std::string> secrets = {kMainPassword, kTestPassword, kArgumentPassword};
  Json signIn = Json::object();
  for (std::string_view key : kSignInKeys) {
    secrets.push_back("Вход-" + std::string(key) + "-6631");
    signIn[std::string(key)] = secrets.back();
  }
  const std::string clientSettings = Json{{"stringSettings", signIn}}.dump();
  for (const char* name : {"clientsettings.json", "fplayclientsettings.json"}) {
    write_text(config / "Velmora" / "profiles" / "test" / name, clientSettings);
  }

  auto invoke = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "invoke");
    return test::run_launcher(arguments, {"XDG_CONFIG_HOME=" + config.string(),
                                          "XDG_DATA_HOME=" + (root.path() / "data").string(),
                                          "XDG_STATE_HOME=" + state.string(), "ProgramFiles=",
                                          "VELMORA_DEPLOYMENT=" + site.deployment_file().string()});
  };
  auto synced = invoke({"sync_mods"});
  EXPECT_EQ(synced.exitCode, 0) << synced.out << synced.err;
  auto launched = invoke({"launch", "--wait-game"});
  EXPECT_EQ(launched.exitCode, 0) << launched.out << launched.err;
  EXPECT_EQ(invoke({"select_server", R"({"id":"nowhere","proxy":false})"}).exitCode, 1);
  const std::string badPassword = Json{{"id", "test"}, {"password", kTestPassword + '\0'}}.dump();
  EXPECT_EQ(invoke({"set_server_password", badPassword}).exitCode, 1);
  auto reported = invoke({"make_support_report"});
  ASSERT_EQ(reported.exitCode, 0) << reported.out << reported.err;
  const std::filesystem::path report = Json::parse(reported.out)["path"].get<std::string>();
  EXPECT_EQ(report.parent_path(), downloads);
  // Its folder is handed to the desktop's opener when the player asks, not before.
  EXPECT_EQ(reported.err.find(R"({"event":"open")"), std::string::npos) << reported.err;
  auto opened = invoke({"open_support_report_folder"});
  ASSERT_EQ(opened.exitCode, 0) << opened.out << opened.err;
  EXPECT_NE(opened.err.find(to_compact_json({{"event", "open"}, {"payload", {{"target", downloads.string()}}}})),
            std::string::npos)
      << opened.err;

  const std::string log = read_text(state / "Velmora" / "launcher.log");
  for (const char* event : {"моды test синхронизированы: источник сайт, обновлено 4", "игра запущена: сервер test",
                            "игра закрылась: сервер test, код выхода 0", "команда select_server ответила ошибкой",
                            "команда set_server_password: неверные аргументы", "отчёт для администрации"}) {
    EXPECT_NE(log.find(event), std::string::npos) << event << " not in\n" << log;
  }
  auto entries = test::zip_entries(read_text(report));
  EXPECT_TRUE(entries.contains("game/launcher-game-output.log"));
  entries["the launcher's own log"] = log;
  for (const auto& [name, content] : entries) {
    for (const std::string& secret : secrets) EXPECT_EQ(content.find(secret), std::string::npos) << name << ": " << secret;
  }
}

}  // namespace
}  // namespace velmora
