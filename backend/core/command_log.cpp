#include "core/command_log.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "base/log.h"

namespace velmora {
namespace {

// The area of a command by its name; what no rule names is a settings command.
LogArea command_area(std::string_view command) {
  static constexpr std::array<std::pair<std::string_view, LogArea>, 12> kRules = {{
      {"sync_mods", LogArea::sync},
      {"user_mod", LogArea::sync},
      {"optional_mod", LogArea::sync},
      {"clear_cache", LogArea::sync},
      {"launch", LogArea::launch},
      {"game", LogArea::launch},
      {"fetch_", LogArea::site},
      {"map", LogArea::site},
      {"server_status", LogArea::site},
      {"ping_servers", LogArea::site},
      {"open_url", LogArea::site},
      {"_update", LogArea::update},
  }};
  for (const auto& [part, area] : kRules) {
    if (command.find(part) != std::string_view::npos) return area;
  }
  return LogArea::settings;
}

}  // namespace

void log_failed_command(std::string_view command, const Failure& failure) {
  if (const auto* error = std::get_if<CommandError>(&failure)) {
    log_error(command_area(command), fmt::format("команда {} ответила ошибкой {}: {}", command, error->code,
                                                 error->message));
  } else {
    log_error(command_area(command), fmt::format("команда {}: неверные аргументы: {}", command,
                                                 std::get<ArgumentError>(failure).text));
  }
}

}  // namespace velmora
