#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora {

enum class LogLevel { info, warning, error };
enum class LogArea { start, settings, sync, launch, site, update, window };

// Where the log's lines reach the disk (the platform layer's log file, platform/log_file.h). `append` is called by
// the log's writer thread only, `file` from any thread.
class LogFile {
 public:
  virtual ~LogFile() = default;
  // Appends whole lines; never blocks and never fails the caller (a line that cannot be written is lost whole).
  virtual void append(std::string_view lines) = 0;
  // The file the lines go to now.
  virtual std::filesystem::path file() const = 0;
};

// The launcher's own log: one line per event, "2026-12-14 06:40:12.345 INFO  sync     message". A background
// thread does every write, so a caller never waits on the disk and never sees a write fail.
class LauncherLog {
 public:
  static constexpr std::size_t kRotateAt = std::size_t{1} << 20;

  explicit LauncherLog(std::unique_ptr<LogFile> file);
  LauncherLog(const LauncherLog&) = delete;
  LauncherLog& operator=(const LauncherLog&) = delete;
  // Writes what is queued, then stops.
  ~LauncherLog();

  // The file the log writes to.
  std::filesystem::path file() const;

  // Queues one line; the message is cleared of every secret the log knows first. Never blocks on the disk: a
  // line that finds the queue full is dropped and counted.
  void write(LogLevel level, LogArea area, std::string_view message);

  // A value that must never appear in the log (a server password): replaced by "***" wherever it occurs.
  void forget(std::string secret);

  // Waits, at most `limit`, until every line queued so far is in the file.
  void flush(std::chrono::milliseconds limit = std::chrono::seconds(2));

 private:
  void run();
  const std::unique_ptr<LogFile> file_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::vector<std::string> secrets_;
  std::size_t dropped_ = 0;
  std::size_t queued_ = 0;
  std::size_t written_ = 0;
  bool stopping_ = false;
  std::thread writer_;
};

// `message` with every secret of `secrets` (empty ones ignored) and every launch argument after "--pw" and value
// of an "X-Server-Password" header replaced by "***".
std::string redact_secrets(std::string_view message, const std::vector<std::string>& secrets);

// STATE/Velmora/launcher.log, or launcher.log in the data root when the state folder is unknown.
std::filesystem::path launcher_log_file(const std::optional<std::filesystem::path>& stateFolder,
                                        const std::filesystem::path& dataRoot);

// The process's log; nothing is written until one is set. The launcher sets one at start-up, tests their own.
void set_launcher_log(std::shared_ptr<LauncherLog> log);
std::shared_ptr<LauncherLog> launcher_log();

// Writes to the process's log, if any.
void log_event(LogLevel level, LogArea area, std::string_view message);
inline void log_info(LogArea area, std::string_view message) { log_event(LogLevel::info, area, message); }
inline void log_warning(LogArea area, std::string_view message) { log_event(LogLevel::warning, area, message); }
inline void log_error(LogArea area, std::string_view message) { log_event(LogLevel::error, area, message); }

// Tells the process's log a value it must never show.
void log_forget(const std::string& secret);

}  // namespace velmora
