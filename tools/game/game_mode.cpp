#include "game_mode.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <system_error>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "client_settings.h"
#include "file_io.h"
#include "game_arguments.h"

namespace substitute_game {
namespace {

std::string formatted_now(const char* format, bool utc) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (utc) {
#ifdef _WIN32
    ::gmtime_s(&parts, &now);
#else
    ::gmtime_r(&now, &parts);
#endif
  } else {
#ifdef _WIN32
    ::localtime_s(&parts, &now);
#else
    ::localtime_r(&now, &parts);
#endif
  }
  char text[64];
  const size_t length = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, length);
}

std::string current_folder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

// The first non-blank line of the configured --version answer, so the log agrees with the probe.
std::string version_text(const std::string& version_output) {
  const char* blanks = " \t\r\v\f";
  size_t start = 0;
  while (start < version_output.size()) {
    size_t end = version_output.find('\n', start);
    if (end == std::string::npos) end = version_output.size();
    const std::string line = version_output.substr(start, end - start);
    const size_t first = line.find_first_not_of(blanks);
    if (first != std::string::npos) return line.substr(first, line.find_last_not_of(blanks) - first + 1);
    start = end + 1;
  }
  return "1.21.6";
}

Failure write_records(const GameArguments& arguments, const std::filesystem::path& data_folder) {
  const std::string record = argument_record(arguments, static_cast<int>(::getpid()), current_folder()) + "\n";
  if (Failure failure = write_file_atomically(data_folder / "substitute-game-args.json", record)) return failure;
  const char* second_record = std::getenv("VS_SUBSTITUTE_RECORD");
  if (second_record != nullptr && *second_record != '\0') {
    return write_file_atomically(second_record, record);
  }
  return std::nullopt;
}

std::string command_line_text(const GameArguments& arguments) {
  std::string text = "Vintagestory.exe";
  for (const std::string& argument : arguments.argv) text += " " + argument;
  return text;
}

// One write(2) per line, alternating the streams, so a shared output file shows the write order.
void write_console_lines(const GameBehaviour& behaviour, const GameArguments& arguments) {
  if (behaviour.print_command_line) write_all(STDOUT_FILENO, "Command line: " + command_line_text(arguments) + "\n");
  if (behaviour.print_environment) {
    for (char** variable = environ; *variable != nullptr; ++variable) {
      write_all(STDOUT_FILENO, std::string(*variable) + "\n");
    }
  }
  const size_t count = std::max(behaviour.stdout_lines.size(), behaviour.stderr_lines.size());
  for (size_t i = 0; i < count; ++i) {
    if (i < behaviour.stdout_lines.size()) write_all(1, behaviour.stdout_lines[i] + "\n");
    if (i < behaviour.stderr_lines.size()) write_all(2, behaviour.stderr_lines[i] + "\n");
  }
}

Failure write_client_log(const std::filesystem::path& data_folder, const GameArguments& arguments,
                         const std::string& version, bool print_command_line) {
  const std::string stamp = formatted_now("%d.%m.%Y %H:%M:%S", false);
  std::string log;
  log += stamp + " [Notification] Client logger started.\n";
  log += stamp + " [Notification] Game Version: v" + version + " (Stable)\n";
  log += stamp + " [Notification] Data path: " + data_folder.string() + "\n";
  if (print_command_line) log += stamp + " [Notification] Command line: " + command_line_text(arguments) + "\n";
  if (arguments.connect) {
    log += stamp + " [Notification] Connecting to " + *arguments.connect + "...\n";
  } else {
    log += stamp + " [Notification] No server address given, opening the main menu\n";
  }
  return write_file_atomically(data_folder / "Logs" / "client-main.log", log);
}

// Waits for SIGTERM (blocked beforehand, so one sent early is not lost), or for the timer unless
// the game runs forever.
void wait_for_end(const GameBehaviour& behaviour) {
#ifdef _WIN32
  // Windows ends a process from outside only by force: there is nothing to wait for but the timer.
  if (behaviour.run_forever) {
    for (;;) ::Sleep(INFINITE);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max<long long>(behaviour.exit_after_ms, 0)));
#else
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  if (behaviour.run_forever) {
    while (::sigwaitinfo(&terminate, nullptr) != SIGTERM) {
    }
    return;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(std::max<long long>(behaviour.exit_after_ms, 0));
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                           static_cast<long>(left.count() % 1000000000)};
    const int signal = ::sigtimedwait(&terminate, nullptr, &timeout);
    if (signal == SIGTERM) return;
    if (signal < 0 && errno == EAGAIN) return;
  }
#endif
}

// The real game names its client settings file in its library: "fplayclientsettings.json" where the library holds
// that name in UTF-16, else "clientsettings.json". The launcher decides the same way, so both use one file.
std::string settings_file_name(const GameBehaviour& behaviour) {
  if (!behaviour.client_settings_name.empty()) return behaviour.client_settings_name;
  const std::string wide = std::string("f\0p\0l\0a\0y\0", 10) + std::string("c\0l\0i\0e\0n\0t\0", 12) +
                           std::string("s\0e\0t\0t\0i\0n\0g\0s\0", 16) + std::string(".\0j\0s\0o\0n\0", 10);
  const std::optional<std::filesystem::path> folder = executable_folder();
  const std::optional<std::string> library =
      folder ? read_whole_file(*folder / "VintagestoryLib.dll") : std::optional<std::string>();
  return library && library->find(wide) != std::string::npos ? "fplayclientsettings.json" : "clientsettings.json";
}

}  // namespace

int run_game_mode(const SubstituteConfig& config, const std::vector<std::string>& arguments) {
#ifndef _WIN32
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &terminate, nullptr);
  // The launcher may close its end of an output pipe; the game keeps running regardless.
  std::signal(SIGPIPE, SIG_IGN);
#endif

  const GameBehaviour& behaviour = config.game;
  const GameArguments parsed = parse_game_arguments(arguments);
  const std::filesystem::path data_folder = effective_data_folder(parsed);

  // The game keeps its caches in the data folder and makes the folder at start.
  std::error_code cacheError;
  std::filesystem::create_directories(data_folder / "Cache", cacheError);
  if (Failure failure = write_records(parsed, data_folder)) {
    std::cerr << "Vintagestory.exe: " << *failure << std::endl;
    return 1;
  }
  write_console_lines(behaviour, parsed);
  if (Failure failure = write_client_log(data_folder, parsed, version_text(config.version.output),
                                         behaviour.print_command_line)) {
    std::cerr << "Vintagestory.exe: " << *failure << std::endl;
    return 1;
  }

  wait_for_end(behaviour);

  const std::string exit_time = formatted_now("%Y-%m-%dT%H:%M:%SZ", true);
  if (Failure failure =
          rewrite_client_settings(data_folder / settings_file_name(behaviour), exit_time)) {
    std::cerr << "Vintagestory.exe: " << *failure << std::endl;
    return 1;
  }
  return behaviour.exit_code;
}

}  // namespace substitute_game
