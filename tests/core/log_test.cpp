#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "base/log.h"
#include "platform/log_file.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

TEST(LauncherLog, OneLinePerEventWithTimeLevelAndArea) {
  test::TempFolder folder;
  const auto file = folder.path() / "state" / "Velmora" / "launcher.log";
  {
    LauncherLog log(file, platform::log_system());
    log.write(LogLevel::info, LogArea::sync, "моды синхронизированы");
    log.write(LogLevel::error, LogArea::window, "две\nстроки");
    log.flush();
    const std::string text = test::read_text(file);
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} INFO  sync     моды синхронизированы\n)"
                         R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ERROR window   две строки\n)")))
        << text;
  }
}

TEST(LauncherLog, RotatesIntoOneOldFile) {
  test::TempFolder folder;
  const auto file = folder.path() / "launcher.log";
  auto old = file;
  old += ".1";
  LauncherLog log(file, platform::log_system(), 1000);
  // Each line is about 120 bytes: the file turns over several times, and only the last old file is kept.
  for (int i = 0; i < 40; ++i) {
    log.write(LogLevel::info, LogArea::start, "строка " + std::to_string(i) + std::string(60, 'x'));
    log.flush();
  }
  const std::string current = test::read_text(file);
  const std::string previous = test::read_text(old);
  EXPECT_LE(current.size(), 1000u);
  EXPECT_LE(previous.size(), 1000u);
  EXPECT_GT(previous.size(), 800u);
  EXPECT_NE(current.find("строка 39"), std::string::npos);
  EXPECT_EQ(previous.find("строка 0x"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "launcher.log.2"));
}

TEST(LauncherLog, AnUnwritablePlaceLosesLinesWithoutFailingOrWaiting) {
  test::TempFolder folder;
  test::write_text(folder.path() / "file", "");
  // The log's folder would have to be inside a regular file; a link at the log's name is never written through.
  LauncherLog blocked(folder.path() / "file" / "launcher.log", platform::log_system());
  blocked.write(LogLevel::error, LogArea::start, "потеряна");
  blocked.flush();
  std::filesystem::create_symlink(folder.path() / "elsewhere.log", folder.path() / "launcher.log");
  LauncherLog linked(folder.path() / "launcher.log", platform::log_system());
  linked.write(LogLevel::info, LogArea::start, "не туда");
  linked.flush();
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "elsewhere.log"));
}

TEST(LauncherLog, SecretsAreReplacedBeforeALineIsQueued) {
  const std::vector<std::string> secrets = {"ключ от ворот", ""};
  const std::pair<std::string, std::string> cases[] = {
      {"пароль ключ от ворот отклонён", "пароль *** отклонён"},
      {"Vintagestory.exe --connect h --pw s3cr3t --tracelog", "Vintagestory.exe --connect h --pw *** --tracelog"},
      {R"(["--pw","s3cr3t","--x"])", R"(["--pw","***","--x"])"},
      {"--pw=s3cr3t", "--pw=***"},
      {"X-Server-Password: s3 cr3t\r\nRange: bytes=0-", "X-Server-Password: ***\r\nRange: bytes=0-"},
      {R"({"x-server-password":"s3cr3t"})", R"({"x-server-password":"***"})"},
      {"ничего секретного", "ничего секретного"},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(redact_secrets(message, secrets), expected) << message;

  test::TempFolder folder;
  LauncherLog log(folder.path() / "launcher.log", platform::log_system());
  log.forget("ключ от ворот");
  log.write(LogLevel::error, LogArea::sync, "Сайт: пароль «ключ от ворот» не подошёл");
  log.flush();
  EXPECT_EQ(test::read_text(folder.path() / "launcher.log").find("ключ"), std::string::npos);
}

}  // namespace
}  // namespace velmora
