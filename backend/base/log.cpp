#include "base/log.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <mutex>
#include <utility>

#include <fmt/format.h>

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

bool starts_with_ignoring_case(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != std::tolower(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return true;
}

// Replaces the value following every occurrence of `name` (the separators between them skipped) by "***".
std::string hide_values_after(std::string_view text, std::string_view name, std::string_view separators,
                              std::string_view valueEnds) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (!starts_with_ignoring_case(text, i, name)) {
      out += text[i++];
      continue;
    }
    out.append(text.substr(i, name.size()));
    i += name.size();
    while (i < text.size() && separators.find(text[i]) != std::string_view::npos) out += text[i++];
    const size_t end = std::min(text.find_first_of(valueEnds, i), text.size());
    if (end > i) out += "***";
    i = end;
  }
  return out;
}

std::string replace_all(std::string text, std::string_view secret) {
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
    text.replace(at, secret.size(), "***");
  }
  return text;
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

std::string redact_secrets(std::string_view message, const std::vector<std::string>& secrets) {
  std::string text(message);
  for (const std::string& secret : secrets) {
    if (!secret.empty()) text = replace_all(std::move(text), secret);
  }
  text = hide_values_after(text, "--pw", " \t\"',=:", " \t\r\n\"',]");
  return hide_values_after(text, "X-Server-Password", " \t\"',=:", "\r\n\"',}");
}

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
    line = redact_secrets(message, secrets_);
  }
  // Each event is one line, whatever the message holds.
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  line = fmt::format("{} {:<5} {:<8} {}\n", local_time_now(), level_name(level), area_name(area), line);
  {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(line));
    ++queued_;
  }
  changed_.notify_all();
}

void LauncherLog::forget(std::string secret) {
  if (secret.empty()) return;
  std::lock_guard guard(lock_);
  if (std::find(secrets_.begin(), secrets_.end(), secret) == secrets_.end()) secrets_.push_back(std::move(secret));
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

void log_forget(const std::string& secret) {
  if (auto log = launcher_log()) log->forget(secret);
}

}  // namespace velmora
