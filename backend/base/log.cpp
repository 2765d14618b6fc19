#include "base/log.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"

namespace velmora {
namespace {

// Enough for bursts of errors; a flood beyond it costs lines, never memory or a caller's time.
constexpr std::size_t kQueueLimit = 10'000;

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::info: return "INFO";
    case LogLevel::warning: return "WARN";
    case LogLevel::error: return "ERROR";
  }
  return "INFO";
}

std::string_view area_name(LogArea area) {
  switch (area) {
    case LogArea::start: return "start";
    case LogArea::settings: return "settings";
    case LogArea::sync: return "sync";
    case LogArea::launch: return "launch";
    case LogArea::site: return "site";
    case LogArea::update: return "update";
    case LogArea::window: return "window";
  }
  return "start";
}

std::string local_time_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // std::localtime shares one result between threads; the lock keeps the copy whole.
  static std::mutex clock;
  std::tm local{};
  {
    std::lock_guard guard(clock);
    if (const std::tm* now = std::localtime(&seconds)) local = *now;
  }
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return fmt::format("{}.{:03}", text, millis);
}

// Never destroyed: a thread still running at exit may write a last line.
std::mutex& process_log_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::shared_ptr<LauncherLog>& process_log() {
  static auto* log = new std::shared_ptr<LauncherLog>;
  return *log;
}

}  // namespace

LauncherLog::LauncherLog(std::unique_ptr<LogFile> file) : file_(std::move(file)), writer_([this] { run(); }) {}

std::filesystem::path LauncherLog::file() const { return file_->file(); }

LauncherLog::~LauncherLog() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

void LauncherLog::write(LogLevel level, LogArea area, std::string_view message) {
  std::string line;
  {
    std::lock_guard guard(lock_);
    if (queue_.size() >= kQueueLimit) {
      ++dropped_;
      return;
    }
    line = secrets_.redact(message, RedactionScope::launcherLine).text;
  }
  line = escape_control_characters(line, kMessageBound);
  line = fmt::format("{} {:<5} {:<8} {}\n", local_time_now(), level_name(level), area_name(area), line);
  {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(line));
    ++queued_;
  }
  changed_.notify_all();
}

void LauncherLog::forget(std::string_view secret) {
  std::lock_guard guard(lock_);
  secrets_.add(secret);
}

void LauncherLog::keep_readable(std::string_view word) {
  std::lock_guard guard(lock_);
  secrets_.keep_readable(word);
}

void LauncherLog::flush(std::chrono::milliseconds limit) {
  std::unique_lock guard(lock_);
  const std::size_t target = queued_;
  changed_.wait_for(guard, limit, [&] { return written_ >= target; });
}

void LauncherLog::run() {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty() && stopping_) return;
    std::string lines;
    std::size_t count = 0;
    if (dropped_ > 0) {
      lines = fmt::format("{} WARN  start    {} строк журнала пропущено: очередь была полна\n", local_time_now(),
                          std::exchange(dropped_, 0));
    }
    while (!queue_.empty()) {
      lines += std::move(queue_.front());
      queue_.pop_front();
      ++count;
    }
    guard.unlock();
    file_->append(lines);
    guard.lock();
    written_ += count;
    changed_.notify_all();
  }
}

std::filesystem::path launcher_log_file(const std::optional<std::filesystem::path>& stateFolder,
                                        const std::filesystem::path& dataRoot) {
  return (stateFolder ? *stateFolder / "Velmora" : dataRoot) / "launcher.log";
}

void set_launcher_log(std::shared_ptr<LauncherLog> log) {
  std::lock_guard guard(process_log_lock());
  process_log().swap(log);
}

std::shared_ptr<LauncherLog> launcher_log() {
  std::lock_guard guard(process_log_lock());
  return process_log();
}

void log_event(LogLevel level, LogArea area, std::string_view message) {
  if (auto log = launcher_log()) log->write(level, area, message);
}

void log_forget(std::string_view secret) {
  if (auto log = launcher_log()) log->forget(secret);
}

void log_keep_readable(std::string_view word) {
  if (auto log = launcher_log()) log->keep_readable(word);
}

}  // namespace velmora
