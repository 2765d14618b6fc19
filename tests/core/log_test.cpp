#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "base/log.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

TEST(LauncherLog, OneLinePerEventWithTimeLevelAndArea) {
  test::TempFolder folder;
  const auto file = folder.path() / "state" / "Velmora" / "launcher.log";
  {
    LauncherLog log(file);
    log.write(LogLevel::info, LogArea::sync, "моды синхронизированы");
    log.write(LogLevel::error, LogArea::window, "две\nстроки\x1b[2J");
    log.flush();
    const std::string text = test::read_text(file);
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} INFO  sync     моды синхронизированы\n)"
                         R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ERROR window   две\\u000aстроки\\u001b\[2J\n)")))
        << text;
  }
}

TEST(LauncherLog, RotatesIntoOneOldFile) {
  test::TempFolder folder;
  const auto file = folder.path() / "launcher.log";
  auto old = file;
  old += ".1";
  LauncherLog log(file, 1000);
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
  LauncherLog blocked(folder.path() / "file" / "launcher.log");
  blocked.write(LogLevel::error, LogArea::start, "потеряна");
  blocked.flush();
  std::filesystem::create_symlink(folder.path() / "elsewhere.log", folder.path() / "launcher.log");
  LauncherLog linked(folder.path() / "launcher.log");
  linked.write(LogLevel::info, LogArea::start, "не туда");
  linked.flush();
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "elsewhere.log"));
}

// Each line is cleared of the secrets the log was told before it is queued; a weak one is left to the structure.
TEST(LauncherLog, SecretsAreReplacedBeforeALineIsQueued) {
  test::TempFolder folder;
  LauncherLog log(folder.path() / "launcher.log");
  log.keep_readable("main");
  log.forget("ключ от ворот");
  log.forget("main");
  log.write(LogLevel::error, LogArea::sync, "Сайт: пароль «ключ от ворот» (%D0%BA%D0%BB%D1%8E%D1%87%20%D0%BE%D1%82%20"
                                           "%D0%B2%D0%BE%D1%80%D0%BE%D1%82) не подошёл серверу main");
  log.write(LogLevel::error, LogArea::launch, "Vintagestory.exe --pw s3cr3t");
  log.flush();
  const std::string text = test::read_text(folder.path() / "launcher.log");
  EXPECT_EQ(text.find("ключ"), std::string::npos) << text;
  EXPECT_EQ(text.find("%D0%BA"), std::string::npos) << text;
  EXPECT_NE(text.find("пароль «***» (***) не подошёл серверу main\n"), std::string::npos) << text;
  EXPECT_NE(text.find("--pw ***\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmora
