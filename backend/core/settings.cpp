#include "core/settings.h"

#include <fmt/format.h>

#include "base/json.h"
#include "base/text.h"
#include "platform/atomic_write.h"
#include "platform/file_bytes.h"

namespace velmora {
namespace {

template <class T>
bool has_type(const Json& value);
template <>
bool has_type<std::string>(const Json& value) {
  return value.is_string();
}
template <>
bool has_type<bool>(const Json& value) {
  return value.is_boolean();
}

template <class T>
bool read_member(const Json& object, const char* key, T& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!has_type<T>(*it)) return false;
  out = it->get<T>();
  return true;
}

template <class T>
bool read_map(const Json& object, const char* key, std::map<std::string, T>& out) {
  auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_object()) return false;
  for (const auto& [entryKey, entryValue] : it->items()) {
    if (!has_type<T>(entryValue)) return false;
    out[entryKey] = entryValue.template get<T>();
  }
  return true;
}

std::optional<Settings> decode(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  Settings settings;
  if (auto path = object.find("gamePath"); path != object.end() && !path->is_null()) {
    if (!path->is_string()) return std::nullopt;
    settings.gamePath = path->get<std::string>();
  }
  bool ok = read_member(object, "selectedServer", settings.selectedServer) &&
            read_member(object, "minimizeOnLaunch", settings.minimizeOnLaunch) &&
            read_member(object, "useProxy", settings.useProxy) &&
            read_member(object, "launchArgs", settings.launchArgs) &&
            read_member(object, "embers", settings.embers) &&
            read_map(object, "serverPasswords", settings.serverPasswords) &&
            read_map(object, "serverAddresses", settings.serverAddresses) &&
            read_map(object, "serverAccess", settings.serverAccess);
  if (!ok) return std::nullopt;
  return settings;
}

std::string literal(const std::string& text) { return json_string_literal(text); }
std::string literal(bool value) { return value ? "true" : "false"; }

template <class T>
std::string map_text(const std::map<std::string, T>& map) {
  if (map.empty()) return "{}";
  std::string out = "{\n";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ",\n";
    first = false;
    out += "    " + literal(key) + ": " + literal(value);
  }
  out += "\n  }";
  return out;
}

class SettingsSaveCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "velmora.settings_save"; }
  std::string message(int) const override {
    return fmt::format("Настройки не сохранены: файл настроек стал бы больше {} МиБ, и лаунчер не смог бы его прочитать",
                       kSettingsFileLimit >> 20);
  }
};

}  // namespace

std::error_code make_error_code(SettingsSaveError error) {
  static const SettingsSaveCategory category;
  return {static_cast<int>(error), category};
}

std::optional<std::string> stored_text_refusal(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "не может содержать нулевой символ";
  if (text.size() > kStoredTextLimit) return fmt::format("не может быть длиннее {} байт", kStoredTextLimit);
  return std::nullopt;
}

Settings parse_settings(std::string_view text) {
  // The launcher writes its file without a byte-order mark; a file with one was written by something else and is
  // disregarded like any other foreign file (the JSON reader would otherwise skip the mark silently).
  if (text.starts_with("\xEF\xBB\xBF") || !is_valid_utf8(text)) return {};
  auto parsed = parse_json_strict(text);
  if (!parsed) return {};
  return decode(*parsed).value_or(Settings{});
}

Settings load_settings(const std::filesystem::path& file) {
  auto bytes = read_file_bytes(file, kSettingsFileLimit);
  if (!bytes) return {};
  return parse_settings(*bytes);
}

std::string serialize_settings(const Settings& s) {
  const std::pair<const char*, std::string> members[] = {
      {"gamePath", s.gamePath ? literal(*s.gamePath) : "null"},
      {"selectedServer", literal(s.selectedServer)},
      {"minimizeOnLaunch", literal(s.minimizeOnLaunch)},
      {"useProxy", literal(s.useProxy)},
      {"launchArgs", literal(s.launchArgs)},
      {"embers", literal(s.embers)},
      {"serverPasswords", map_text(s.serverPasswords)},
      {"serverAddresses", map_text(s.serverAddresses)},
      {"serverAccess", map_text(s.serverAccess)},
  };
  std::string out = "{\n";
  for (size_t i = 0; i < std::size(members); ++i) {
    out += "  \"" + std::string(members[i].first) + "\": " + members[i].second;
    out += i + 1 < std::size(members) ? ",\n" : "\n";
  }
  out += "}";
  return out;
}

Result<void, std::error_code> save_settings(const std::filesystem::path& file, const Settings& settings) {
  const std::string text = serialize_settings(settings);
  if (text.size() > kSettingsFileLimit) return std::error_code(SettingsSaveError::tooLarge);
  return write_file_atomically(file, text, platform::FileKind::privateFile);
}

}  // namespace velmora
