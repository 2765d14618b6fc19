#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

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

// A space, Cyrillic, quotes and the characters URL encodings treat specially; the test server's archive asks for it.
const std::string kTestPassword = "Ключ \"теста\" 9902 %+&=";
// A common word that is also a server id: left to the structure in the launcher's lines.
const std::string kMainPassword = "main";
// A password that begins another planted value (the sign-in's mptoken).
const std::string kArgumentPassword = "dragon2024";
const std::string kNeverStored = "NEVERSTORED-5150";

std::string percent_encoded(std::string_view text, bool upper) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += upper ? fmt::format("%{:02X}", c) : fmt::format("%{:02x}", c);
    }
  }
  return out;
}

std::string base64(std::string_view text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < text.size(); i += 3) {
    const size_t n = std::min<size_t>(3, text.size() - i);
    unsigned group = 0;
    for (size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? static_cast<unsigned char>(text[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[group >> (18 - 6 * k) & 63] : '=';
  }
  return out;
}

// The launcher as a program over scratch folders, against the substitute site, syncing and launching a game that
// prints its command line, its environment and its sign-in, with a redirect and a server address full of controls.
TEST(PlantedSecrets, NeitherTheLogNorTheReportHoldsAny) {
  test::TempFolder root;
  test::SubstituteSite site({"--mods-password", kTestPassword});
  const auto config = root.path() / "config";
  const auto state = root.path() / "state";
  const auto downloads = root.path() / "Downloads";
  std::filesystem::create_directories(downloads);
  write_text(config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + downloads.string() + "\"\n");

  std::vector<std::string> secrets = {kTestPassword, kArgumentPassword, kNeverStored};
  Json signIn = Json::object();
  for (std::string_view key : kSignInKeys) signIn[std::string(key)] = "Вход-" + std::string(key) + "-6631";
  signIn["playeruid"] = "player.6633@example.invalid";
  signIn["mptoken"] = "dragon";
  signIn["playername"] = "Игрок-6634";  // the admins may see the player's name where the game's logs name it
  for (const auto& [key, value] : signIn.items()) {
    if (key != "playername") secrets.push_back(value.get<std::string>());
  }
  const std::string sessionKey = signIn["sessionkey"].get<std::string>();

  const Json game = {{"game",
                      {{"exitAfterMs", 300},
                       {"printCommandLine", true},
                       {"printEnvironment", true},
                       {"stdoutLines",
                        {"Authenticated: uid player.6633@example.invalid, name Игрок-6634, mptoken dragon",
                         "session " + base64(sessionKey), "pw=" + percent_encoded(kTestPassword, false),
                         R"({"pw":)" + Json(kTestPassword).dump() + "}", "old password: main"}}}}};
  test::install_substitute_game(config / "Vintagestory", game.dump());

  Settings settings;
  settings.selectedServer = "main";
  settings.serverPasswords = {{"main", kMainPassword}, {"test", kTestPassword}};
  settings.serverAddresses = {{"test", "127.0.0.1:9\x1b]2;pwned\x07\u0085\u2028"}};
  settings.launchArgs = "--tracelog --pw " + kArgumentPassword;
  ASSERT_TRUE(save_settings(config / "Velmora" / "settings.json", settings));
  const std::string clientSettings = Json{{"stringSettings", signIn}}.dump();
  for (const char* name : {"clientsettings.json", "fplayclientsettings.json"}) {
    write_text(config / "Velmora" / "profiles" / "test" / name, clientSettings);
  }

  auto invoke = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "invoke");
    return test::run_launcher(arguments, {"XDG_CONFIG_HOME=" + config.string(),
                                          "XDG_DATA_HOME=" + (root.path() / "data").string(),
                                          "XDG_STATE_HOME=" + state.string(), "ProgramFiles=",
                                          "PLANTED_ENVIRONMENT=" + kArgumentPassword + ";main",
                                          "VELMORA_DEPLOYMENT=" + site.deployment_file().string()});
  };
  auto synced = invoke({"sync_mods"});
  EXPECT_EQ(synced.exitCode, 0) << synced.out << synced.err;
  ASSERT_EQ(invoke({"select_server", R"({"id":"test","proxy":false})"}).exitCode, 0);
  // A redirect to an address of another scheme, carrying the password every way an address can.
  const std::string encoded = percent_encoded(kTestPassword, true);
  site.add_fault({{"path", "/api/v1/servers/demo-local/client-mods/archive"},
                  {"times", 1},
                  {"status", 302},
                  {"headers",
                   {{"Location", "gopher://u:" + encoded + "@127.0.0.1/" + encoded + "/" + base64(kTestPassword) +
                                     "/\x1b]0;title\x07\u2028\u202e/?pw=" + encoded + "#" + kTestPassword}}}});
  EXPECT_EQ(invoke({"sync_mods"}).exitCode, 1);
  synced = invoke({"sync_mods"});
  EXPECT_EQ(synced.exitCode, 0) << synced.out << synced.err;
  auto launched = invoke({"launch", "--wait-game"});
  EXPECT_EQ(launched.exitCode, 0) << launched.out << launched.err;
  EXPECT_EQ(invoke({"select_server", R"({"id":"nowhere","proxy":false})"}).exitCode, 1);
  const std::string badPassword = Json{{"id", "test"}, {"password", kTestPassword + '\0'}}.dump();
  EXPECT_EQ(invoke({"set_server_password", badPassword}).exitCode, 1);
  EXPECT_EQ(invoke({"set_server_password", R"({"id":"test","password":")" + kNeverStored}).exitCode, 1);
  invoke({"check_update"});  // a launcher outside an install folder cannot check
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

  // Server ids, paths and error codes stay readable; outside controls are shown, never obeyed.
  const std::string log = read_text(state / "Velmora" / "launcher.log");
  for (const char* event : {
           "моды main синхронизированы: источник сайт",
           "команда sync_mods ответила ошибкой",
           "(gopher://127.0.0.1/***/***/\\u001b]0;title\\u0007\\u2028\\u202e/)",
           "моды test синхронизированы: источник сайт, обновлено 4",
           "игра запущена: сервер test, адрес 127.0.0.1:9\\u001b]2;pwned\\u0007\\u0085\\u2028, журнал ",
           "/profiles/test/Logs/launcher-game-output.log",
           "игра закрылась: сервер test, код выхода 0",
           "команда select_server ответила ошибкой unknown_server",
           "команда set_server_password: неверные аргументы",
           "отчёт для администрации",
       }) {
    EXPECT_NE(log.find(event), std::string::npos) << event << " not in\n" << log;
  }
  for (const char* control : {"\x1b", "\x07", "\u0085", "\u2028", "\u202e"}) {
    EXPECT_EQ(log.find(control), std::string::npos) << log;
  }
  EXPECT_EQ(log.find("нового нет"), std::string::npos) << log;

  auto entries = test::zip_entries(read_text(report));
  EXPECT_TRUE(entries.contains("game/launcher-game-output.log"));
  EXPECT_TRUE(entries.contains("game/client-main.log"));
  const std::string& output = entries["game/launcher-game-output.log"];
  for (const char* hidden : {"--pw *** --tracelog --pw ***", "PLANTED_ENVIRONMENT=***;***", "old password: ***",
                             "name Игрок-6634, mptoken ***"}) {
    EXPECT_NE(output.find(hidden), std::string::npos) << hidden << " not in\n" << output;
  }
  EXPECT_NE(entries["game/client-main.log"].find("--pw *** --tracelog --pw ***"), std::string::npos)
      << entries["game/client-main.log"];
  EXPECT_NE(entries["settings.json"].find(R"("selectedServer": "test")"), std::string::npos) << entries["settings.json"];
  EXPECT_EQ(entries["system.txt"].find("game/launcher-game-output.log: 0\n"), std::string::npos)
      << entries["system.txt"];

  entries["the launcher's own log"] = log;
  for (const auto& [name, content] : entries) {
    EXPECT_EQ(content.find("***2024"), std::string::npos) << name;
    for (const std::string& secret : secrets) {
      for (const std::string& form : {secret, percent_encoded(secret, true), percent_encoded(secret, false),
                                      base64(secret), Json(secret).dump()}) {
        EXPECT_EQ(content.find(form), std::string::npos) << name << ": " << secret << " as " << form;
      }
    }
  }
}

}  // namespace
}  // namespace velmora
