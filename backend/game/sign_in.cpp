#include "game/sign_in.h"

#include <chrono>
#include <optional>

#include "base/text.h"

namespace velmora {
namespace {

// A file whose time cannot be read counts as modified at the start of 1970.
std::filesystem::file_time_type modification_time(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::file_time_type time = std::filesystem::last_write_time(file, error);
  return error ? std::chrono::file_clock::from_sys(std::chrono::sys_seconds{}) : time;
}

bool is_non_empty_text(const ClientSettings& object, std::string_view key) {
  auto member = object.find(key);
  return member != object.end() && member->is_string() && !member->get_ref<const std::string&>().empty();
}

}  // namespace

bool holds_complete_sign_in(const ClientSettings& settings) {
  auto strings = settings.find("stringSettings");
  if (strings == settings.end() || !strings->is_object()) return false;
  return is_non_empty_text(*strings, kSignInKeys[0]) && is_non_empty_text(*strings, kSignInKeys[1]) &&
         is_non_empty_text(*strings, kSignInKeys[2]);
}

void carry_sign_in_over(ClientSettings& settings, const std::filesystem::path& profile,
                        const std::vector<std::filesystem::path>& candidates, std::string_view settingsFileName) {
  std::optional<ClientSettings> newest;
  std::filesystem::path newestFolder;
  std::filesystem::file_time_type newestTime;
  for (const std::filesystem::path& candidate : candidates) {
    std::optional<ClientSettings> read = read_settings_leniently(candidate, settingsFileName);
    if (!read || !holds_complete_sign_in(*read)) continue;
    const std::filesystem::file_time_type time = modification_time(candidate / path_from_text(settingsFileName));
    if (newest && time <= newestTime) continue;
    newest = std::move(read);
    newestFolder = candidate;
    newestTime = time;
  }
  if (!newest || newestFolder == profile) return;

  const ClientSettings& source = newest->at("stringSettings");
  ClientSettings& target = member_object(settings, "stringSettings");
  for (std::string_view key : kSignInKeys) {
    auto member = source.find(key);
    if (member != source.end() && member->is_string()) {
      target[std::string(key)] = *member;
    } else {
      target.erase(std::string(key));
    }
  }
}

}  // namespace velmora
