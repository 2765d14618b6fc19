#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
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
    LauncherLog log(platform::open_log_file(file));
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
  LauncherLog log(platform::open_log_file(file, 1000));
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
  LauncherLog blocked(platform::open_log_file(folder.path() / "file" / "launcher.log"));
  blocked.write(LogLevel::error, LogArea::start, "потеряна");
  blocked.flush();
  std::error_code linkError;
  std::filesystem::create_symlink(folder.path() / "elsewhere.log", folder.path() / "launcher.log", linkError);
  if (linkError) {
    GTEST_SKIP() << "the system made no link here: " << linkError.message();
  }
  LauncherLog linked(platform::open_log_file(folder.path() / "launcher.log"));
  linked.write(LogLevel::info, LogArea::start, "не туда");
  linked.flush();
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "elsewhere.log"));
}

// Each line is cleared of the secrets the log was told before it is queued; a weak one is left to the structure.
TEST(LauncherLog, SecretsAreReplacedBeforeALineIsQueued) {
  test::TempFolder folder;
  LauncherLog log(platform::open_log_file(folder.path() / "launcher.log"));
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

// What stands at the log's names is never waited on or written through: the log goes on beside it.
TEST(LauncherLog, AFifoOrFolderAtTheLogsNamesMovesTheLogBesideIt) {
  using namespace std::chrono_literals;
#ifndef _WIN32  // Windows has no FIFOs in a folder
  test::TempFolder folder;
  const auto file = folder.path() / "launcher.log";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  {
    LauncherLog log(platform::open_log_file(file));
    log.write(LogLevel::info, LogArea::start, "рядом");
    const auto started = std::chrono::steady_clock::now();
    log.flush();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(log.file(), folder.path() / "launcher-1.log");
    EXPECT_NE(test::read_text(folder.path() / "launcher-1.log").find("рядом"), std::string::npos);
  }
#endif

  // A folder at the old file's name: rotation goes on under a fresh name instead of stopping for good.
  test::TempFolder other;
  const auto second = other.path() / "launcher.log";
  std::filesystem::create_directories(other.path() / "launcher.log.1");
  LauncherLog log(platform::open_log_file(second, 1000));
  for (int i = 0; i < 30; ++i) {
    log.write(LogLevel::info, LogArea::start, "строка " + std::to_string(i) + std::string(60, 'x'));
    log.flush();
  }
  EXPECT_TRUE(std::filesystem::is_directory(other.path() / "launcher.log.1"));
  EXPECT_LE(std::filesystem::file_size(log.file()), 1000u);
  EXPECT_NE(test::read_text(log.file()).find("строка 29"), std::string::npos);
}

// A disk that takes a line only in part: the part is cut back, so the file holds whole lines and the next line
// starts on a line of its own. RLIMIT_FSIZE plays the full disk, in a child process of its own.
TEST(LauncherLog, AShortWriteLeavesNoTornLine) {
#ifdef _WIN32
  GTEST_SKIP() << "the full disk is played with RLIMIT_FSIZE in a forked child, which Windows has neither of";
#else
  test::TempFolder folder;
  const auto file = folder.path() / "launcher.log";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{300, 300};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    {
      LauncherLog log(platform::open_log_file(file));
      for (int i = 0; i < 5; ++i) {
        log.write(LogLevel::info, LogArea::start, "строка " + std::to_string(i) + std::string(40, 'x'));
        log.flush();
      }
    }
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string text = test::read_text(file);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_LE(text.size(), 300u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  EXPECT_EQ(text.find("строка 3"), std::string::npos);
#endif
}

}  // namespace
}  // namespace velmora
