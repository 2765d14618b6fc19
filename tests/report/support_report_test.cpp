#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>

#include "app/startup.h"
#include "app/support_report.h"
#include "base/log.h"
#include "platform/log_file.h"
#include "core/identity.h"
#include "core/settings.h"
#include "game/sign_in.h"
#include "mods/crc32.h"
#include "mods/managed_set.h"
#include "platform/file_bytes.h"
#include "support/app_fixture.h"
#include "support/zip_entries.h"

namespace velmora {
namespace {

using test::read_text;
using test::write_text;

// The planted values: the stored server passwords, a password in the launch arguments and the seven sign-in keys.
const std::vector<std::string> kSecrets = {
    "Пароль-Главного-4411", "Пароль-Теста-9902", "Аргумент-Пароль-7310", "SK-sessionkey-5521",
    "SK-sessionsignature-5522", "SK-playeruid-5523", "SK-playername-5524", "SK-mptoken-5525",
    "SK-useremail-5526@example.invalid", "SK-entitlements-5527"};

Settings planted_settings() {
  Settings settings;
  settings.serverPasswords = {{"main", kSecrets[0]}, {"test", kSecrets[1]}};
  settings.launchArgs = "--tracelog --pw " + kSecrets[2];
  return settings;
}

std::string client_settings_with_sign_in() {
  Json strings = {{"language", "ru"}};
  for (size_t i = 0; i < 7; ++i) strings[std::string(kSignInKeys[i])] = kSecrets[3 + i];
  return Json{{"stringSettings", strings}, {"intSettings", {{"maxFps", 75}}}}.dump(2);
}

// A launcher over one scratch folder, with a state folder and, when wanted, a Downloads folder.
class SupportReport : public ::testing::Test {
 protected:
  void make_app(Settings settings) {
    auto known = test::known_folders_in(root_.path());
    ASSERT_TRUE(save_settings(launcher_folders(known).settingsFile(), settings));
    app_ = assemble_app_state(load_deployment(std::nullopt).value(), known, std::move(settings));
  }

  void TearDown() override { set_launcher_log(nullptr); }

  std::filesystem::path profile() const { return app_->folders.profiles() / "main"; }

  std::map<std::string, std::string> report_entries(const std::filesystem::path& folder) {
    auto report = write_support_report(*app_, folder, 1'765'700'000);
    if (!report) {
      ADD_FAILURE() << report.error().code << ": " << report.error().message;
      return {};
    }
    EXPECT_EQ(report->parent_path(), folder);
    EXPECT_EQ(report->filename(), support_report_name(1'765'700'000));
    return test::zip_entries(read_text(*report));
  }

  test::TempFolder root_;
  std::unique_ptr<AppState> app_;
};

TEST_F(SupportReport, HoldsLogsSettingsAndModsOfTheSelectedServerWithoutAnySecret) {
  make_app(planted_settings());
  set_launcher_log(std::make_shared<LauncherLog>(platform::open_log_file(root_.path() / "state" / "launcher.log")));
  log_info(LogArea::start, "запись журнала");
  write_text(profile() / "Logs" / "launcher-game-output.log", "вывод игры\n");
  write_text(profile() / "Logs" / "client-debug.log", "старый журнал\n");
  std::filesystem::last_write_time(profile() / "Logs" / "client-debug.log",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  write_text(profile() / "Logs" / "client-main.log", "свежий журнал\n");
  write_text(profile() / "clientsettings.json", client_settings_with_sign_in());
  write_text(profile() / "Mods" / "server-mod.zip", "AAAA");
  write_text(profile() / "Mods" / "dropped-in.zip", "BBBBBB");
  write_text(app_->folders.userMods() / "all" / "own.zip", "C");
  ASSERT_TRUE(write_managed_set(profile() / "mods-state.json", {"server-mod.zip"}));

  auto entries = report_entries(root_.path() / "Downloads");
  std::vector<std::string> names;
  for (const auto& [name, content] : entries) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"game/client-main.log", "game/clientsettings.json",
                                             "game/launcher-game-output.log", "launcher.log", "mods-state.json",
                                             "mods.txt", "settings.json", "system.txt"}));
  EXPECT_TRUE(entries["launcher.log"].ends_with("INFO  start    запись журнала\n")) << entries["launcher.log"];
  EXPECT_EQ(entries["game/launcher-game-output.log"], "вывод игры\n");
  EXPECT_EQ(entries["game/client-main.log"], "свежий журнал\n");
  EXPECT_EQ(entries["mods-state.json"], read_text(profile() / "mods-state.json"));

  const Json settings = Json::parse(entries["settings.json"]);
  EXPECT_EQ(settings["serverPasswords"], Json::array({"main", "test"}));
  EXPECT_EQ(settings["launchArgs"], "--tracelog --pw ***");
  const Json clientSettings = Json::parse(entries["game/clientsettings.json"]);
  EXPECT_EQ(clientSettings["stringSettings"], Json({{"language", "ru"}}));
  EXPECT_EQ(clientSettings["intSettings"]["maxFps"], 75);

  const auto crc = [](const std::string& text) { return fmt::format("{:08x}", crc32_update(0, text.data(), text.size())); };
  const std::string mods = entries["mods.txt"];
  EXPECT_NE(mods.find("Mods\tserver-mod.zip\t4\t" + crc("AAAA") + "\tсервер\n"), std::string::npos) << mods;
  EXPECT_NE(mods.find("Mods\tdropped-in.zip\t6\t" + crc("BBBBBB") + "\tигрок\n"), std::string::npos) << mods;
  EXPECT_NE(mods.find("user-mods/all\town.zip\t1\t" + crc("C") + "\tигрок\n"), std::string::npos) << mods;

  const std::string system = entries["system.txt"];
  EXPECT_NE(system.find("Лаунчер: " + std::string(kLauncherVersion) + "\n"), std::string::npos) << system;
  EXPECT_NE(system.find("Папка игры: не выбрана\n"), std::string::npos) << system;
  EXPECT_NE(system.find("Сайт: " + app_->deployment.siteOrigin + "\n"), std::string::npos) << system;
  EXPECT_NE(system.find("launcher.log.1: нет файла"), std::string::npos) << system;

  for (const auto& [name, content] : entries) {
    for (const std::string& secret : kSecrets) EXPECT_EQ(content.find(secret), std::string::npos) << name << ": " << secret;
  }
}

// A link planted at a profile file could carry any readable file of the player's into an archive meant for
// others: it is left out like every other link, and the report is private to its owner.
TEST_F(SupportReport, LinksAtProfileFilesAreLeftOutAndTheReportIsOwnerOnly) {
  make_app({});
  const auto secret = root_.path() / "secret.json";
  write_text(secret, R"({"managed": ["private-key"], "stringSettings": {"x": "private-key"}})");
  std::filesystem::create_directories(profile());
  std::filesystem::create_symlink(secret, profile() / "mods-state.json");
  std::filesystem::create_symlink(secret, profile() / "clientsettings.json");
  const mode_t old = ::umask(022);
  auto entries = report_entries(root_.path() / "Downloads");
  ::umask(old);
  for (const auto& [name, content] : entries) EXPECT_EQ(content.find("private-key"), std::string::npos) << name;
  EXPECT_EQ(entries.count("mods-state.json"), 0u);
  EXPECT_EQ(entries.count("game/clientsettings.json"), 0u);
  struct stat status {};
  ASSERT_EQ(::stat((root_.path() / "Downloads" / support_report_name(1'765'700'000)).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(SupportReport, AFreshLauncherWithoutGameOrDownloadsReportsIntoTheDataRoot) {
  make_app({});
  set_launcher_log(std::make_shared<LauncherLog>(platform::open_log_file(root_.path() / "state" / "launcher.log")));
  auto folder = support_report_folder(std::nullopt, app_->folders);
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, app_->folders.dataRoot);
  auto entries = report_entries(*folder);
  EXPECT_EQ(entries.size(), 3u);  // settings.json, mods.txt and system.txt
  EXPECT_NE(entries["system.txt"].find("game/launcher-game-output.log: нет файла"), std::string::npos);
  EXPECT_EQ(entries["mods.txt"], "папка\tимя\tразмер\tCRC-32\tчей\n");
}

TEST_F(SupportReport, TheDownloadsFolderIsUsedWhenItIsAFolderOrALinkToOne) {
  const auto downloads = root_.path() / "Downloads";
  const auto target = root_.path() / "elsewhere";
  std::filesystem::create_directories(target);
  struct Case {
    const char* name;
    std::function<void()> make;
    bool refused;
  };
  const Case cases[] = {
      {"missing", [] {}, false},
      {"a folder", [&] { std::filesystem::create_directories(downloads); }, false},
      {"a link to a folder", [&] { std::filesystem::create_directory_symlink(target, downloads); }, false},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(downloads.c_str(), 0600), 0); }, true},
      {"a file", [&] { write_text(downloads, ""); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(downloads);
    c.make();
    make_app({});
    auto folder = support_report_folder(downloads, app_->folders);
    if (c.refused) {
      ASSERT_FALSE(folder);
      EXPECT_EQ(folder.error().code, "report_folder");
    } else {
      ASSERT_TRUE(folder);
      EXPECT_EQ(*folder, std::filesystem::exists(downloads) ? downloads : app_->folders.dataRoot);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(target));

  // Downloads on another disk, reached through a link as many players set it up: the report is written there.
  std::filesystem::remove_all(downloads);
  std::filesystem::create_directory_symlink(target, downloads);
  make_app({});
  auto linked = write_support_report(*app_, downloads, 1'765'700'000);
  ASSERT_TRUE(linked) << linked.error().message;
  EXPECT_TRUE(std::filesystem::is_regular_file(target / support_report_name(1'765'700'000)));

  // An entry under the report's own name that is not a file stays as it is.
  std::filesystem::remove_all(downloads);
  std::filesystem::create_directories(downloads);
  make_app({});
  const auto name = downloads / support_report_name(1'765'700'000);
  ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
  auto report = write_support_report(*app_, downloads, 1'765'700'000);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().code, "report_folder");
  EXPECT_EQ(std::filesystem::status(name).type(), std::filesystem::file_type::fifo);
}

// The peak resident memory of this process since the last reset_peak_memory().
long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

TEST_F(SupportReport, AHugeGameLogIsCutToItsLastTwoMebibytesWithoutBeingRead) {
  make_app({});
  const auto log = profile() / "Logs" / "launcher-game-output.log";
  constexpr std::uintmax_t kSize = 200u << 20;
  {
    std::filesystem::create_directories(log.parent_path());
    std::ofstream file(log, std::ios::binary);
    file.seekp(kSize - kReportLogTail - 6);
    file << "BEFORE";  // the last bytes left out
    file << "START!";
    file.seekp(kSize - 4);
    file << "END\n";
  }
  ASSERT_EQ(std::filesystem::file_size(log), kSize);
  reset_peak_memory();
  const long before = peak_memory_kib();
  auto entries = report_entries(root_.path() / "Downloads");
  const long peak = peak_memory_kib();
  const std::string& tail = entries["game/launcher-game-output.log"];
  ASSERT_EQ(tail.size(), kReportLogTail);
  EXPECT_EQ(tail.substr(0, 6), "START!");
  EXPECT_EQ(tail.substr(tail.size() - 4), "END\n");
  // Reading the archive back for the check holds it (tiny, as zeros deflate) and the 2 MiB entry: well under 32 MiB.
  EXPECT_LT(peak - before, 32 * 1024) << "peak grew from " << before << " KiB to " << peak << " KiB";
}

}  // namespace
}  // namespace velmora
