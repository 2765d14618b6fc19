#include "game/client_settings_file.h"

#include "base/json.h"
#include "platform/file_bytes.h"
#include "platform/file_roots.h"

namespace velmora {
namespace {

std::optional<ClientSettings> parse_object(const std::string& text) {
  auto screened = screen_json_text(text);
  if (!screened) return std::nullopt;
  ClientSettings parsed = ClientSettings::parse(*screened, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// The file's text, read without following a link at its name: a link planted there is refused like a FIFO.
Result<std::string, std::error_code> read_text(const std::filesystem::path& folder, std::string_view name) {
  auto opened = platform::Folder::open_root(folder);
  if (!opened) return opened.error().code;
  auto text = opened->read(std::string(name), kSettingsFileLimit);
  if (!text) return text.error().code;
  return std::move(*text);
}

}  // namespace

std::optional<ClientSettings> parse_client_settings(std::string_view text) { return parse_object(std::string(text)); }

std::optional<ClientSettings> read_settings_leniently(const std::filesystem::path& folder, std::string_view name) {
  auto text = read_text(folder, name);
  if (!text) return std::nullopt;
  return parse_object(*text);
}

Result<std::optional<ClientSettings>, std::error_code> read_settings_unless_unreadable(
    const std::filesystem::path& folder, std::string_view name) {
  auto text = read_text(folder, name);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return std::optional<ClientSettings>();
    return err(text.error());
  }
  return parse_object(*text);
}

Result<ClientSettings, std::string> read_settings_strictly(const std::filesystem::path& folder, std::string_view name) {
  auto text = read_text(folder, name);
  if (!text) return err(text.error().message());
  std::optional<ClientSettings> settings = parse_object(*text);
  if (!settings) return err(std::string(kDamagedSettingsMessage));
  return std::move(*settings);
}

ClientSettings& member_object(ClientSettings& object, std::string_view name) {
  ClientSettings& member = object[std::string(name)];
  if (!member.is_object()) member = ClientSettings::object();
  return member;
}

std::string settings_file_text(const ClientSettings& settings) {
  return settings.dump(2, ' ', false, ClientSettings::error_handler_t::replace);
}

Result<void, std::error_code> write_settings(const std::filesystem::path& folder, std::string_view name,
                                             const ClientSettings& settings) {
  // The file holds the sign-in: only its owner may read it, whatever it was before.
  auto opened = platform::Folder::open_root(folder, platform::Create::yes, platform::FileKind::privateFile);
  if (!opened) return opened.error().code;
  auto written = opened->write(std::string(name), settings_file_text(settings), platform::FileKind::privateFile);
  if (!written) return written.error().code;
  return {};
}

}  // namespace velmora
