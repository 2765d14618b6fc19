#include "app/support_report.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "base/redaction.h"
#include "base/text.h"
#include "core/identity.h"
#include "core/secret_values.h"
#include "core/zip_writer.h"
#include "game/client_settings_name.h"
#include "game/profiles.h"
#include "game/sign_in.h"
#include "mods/crc32.h"
#include "mods/managed_set.h"
#include "platform/file_bytes.h"
#include "platform/file_roots.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/system_info.h"

namespace velmora {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

// What went into the report, what could not, and how many values each entry had hidden, for system.txt.
struct ReportWriter {
  ZipWriter& zip;
  const SecretSet& secrets;
  std::vector<std::string> notes = {};
  std::vector<std::pair<std::string, std::size_t>> hidden = {};

  // A log's last bytes with every secret the report knows replaced. A failure of the archive itself ends the
  // report; a source that cannot be read only leaves a note.
  Result<void, std::error_code> add_log_tail(const std::string& name, const std::filesystem::path& file,
                                             RedactionScope scope) {
    auto folder = platform::Folder::open_root(file.parent_path());
    if (!folder) {
      notes.push_back(fmt::format("{}: нет файла", name));
      return {};
    }
    auto type = folder->type(file.filename());
    if (!type || *type == platform::EntryType::missing) {
      notes.push_back(fmt::format("{}: нет файла", name));
      return {};
    }
    // A link could carry any of the player's files into an archive meant for other people.
    if (*type == platform::EntryType::link) {
      notes.push_back(fmt::format("{}: ссылка, не включён", name));
      return {};
    }
    // The whole tail is redacted at once: a secret split between two pieces would pass piece by piece.
    std::string tail;
    auto read = folder->read_in_pieces(file.filename(), kPiece, kReportLogTail, [&](std::string_view piece) {
      tail.append(piece);
      return true;
    });
    if (!read) {
      notes.push_back(fmt::format("{}: не прочитан: {}", name, read.error().code.message()));
      return {};
    }
    Redacted redacted = secrets.redact(tail, scope);
    hidden.emplace_back(name, redacted.replaced);
    return zip.add(name, redacted.text);
  }

  Result<void, std::error_code> add_text(const std::string& name, const std::optional<std::string>& text) {
    if (!text) return {};
    if (text->size() > kReportSettingsLimit) {
      notes.push_back(fmt::format("{}: больше {} байт, не включён", name, kReportSettingsLimit));
      return {};
    }
    return zip.add(name, *text);
  }

  // The bytes of a small file, or none with a note why.
  std::optional<std::string> small_file(const std::string& name, const std::filesystem::path& file) {
    auto bytes = read_file_bytes(file, kReportSettingsLimit);
    if (bytes) return std::move(*bytes);
    notes.push_back(fmt::format("{}: {}", name, bytes.error() == std::errc::no_such_file_or_directory
                                                    ? std::string("нет файла")
                                                    : "не прочитан: " + bytes.error().message()));
    return std::nullopt;
  }
};

// The launcher's settings with each server password replaced by the server's id in a list.
std::optional<std::string> settings_without_passwords(ReportWriter& report, const std::filesystem::path& file) {
  auto bytes = report.small_file("settings.json", file);
  if (!bytes) return std::nullopt;
  auto parsed = parse_json_strict(*bytes);
  if (!parsed || !parsed->is_object()) {
    report.notes.push_back("settings.json: не читается как объект JSON, не включён");
    return std::nullopt;
  }
  std::size_t hidden = 0;
  if (auto passwords = parsed->find("serverPasswords"); passwords != parsed->end()) {
    Json ids = Json::array();
    if (passwords->is_object()) {
      for (const auto& [id, password] : passwords->items()) ids.push_back(id);
    }
    hidden += passwords->size();
    *passwords = std::move(ids);
  }
  // A password typed into the launch arguments is as secret as a stored one.
  if (auto args = parsed->find("launchArgs"); args != parsed->end() && args->is_string()) {
    Redacted redacted = report.secrets.redact(args->get<std::string>(), RedactionScope::launcherLine);
    hidden += redacted.replaced;
    *args = std::move(redacted.text);
  }
  report.hidden.emplace_back("settings.json", hidden);
  return parsed->dump(2);
}

std::optional<std::string> client_settings_without_sign_in(ReportWriter& report, const std::filesystem::path& profile,
                                                           const std::string& name) {
  std::optional<ClientSettings> settings = read_settings_leniently(profile, name);
  if (!settings) {
    report.notes.push_back(name + ": нет файла или не читается");
    return std::nullopt;
  }
  std::size_t hidden = 0;
  if (auto strings = settings->find("stringSettings"); strings != settings->end() && strings->is_object()) {
    for (std::string_view key : kSignInKeys) hidden += strings->erase(std::string(key));
  }
  report.hidden.emplace_back("game/" + name, hidden);
  return settings_file_text(*settings);
}

// The game's client logs of its newest session: the game writes client-main, client-crash, client-debug,
// client-audit and client-chat anew each session, as ".log" (older games ".txt"). The newest regular file of these
// names tells the session, and so the extension; the report takes its client-main and client-crash.
std::vector<std::filesystem::path> newest_session_client_logs(const std::filesystem::path& logs) {
  static constexpr std::string_view kKinds[] = {"client-main", "client-crash", "client-debug", "client-audit",
                                                "client-chat"};
  auto folder = platform::Folder::open_root(logs);
  if (!folder) return {};
  const auto modified_if_regular = [&](const std::string& name) {
    auto entry = folder->entry(name);
    return entry && entry->kind == platform::FolderEntry::Kind::regular ? std::optional(entry->modifiedSeconds)
                                                                         : std::nullopt;
  };
  std::optional<std::string> newestExtension;
  std::int64_t newestTime = 0;
  for (std::string_view extension : {".log", ".txt"}) {
    for (std::string_view kind : kKinds) {
      const auto time = modified_if_regular(std::string(kind) + std::string(extension));
      if (time && (!newestExtension || *time > newestTime)) {
        newestExtension = std::string(extension);
        newestTime = *time;
      }
    }
  }
  if (!newestExtension) return {};
  std::vector<std::filesystem::path> chosen;
  for (std::string_view kind : {"client-main", "client-crash"}) {
    const std::string name = std::string(kind) + *newestExtension;
    if (modified_if_regular(name)) chosen.push_back(logs / path_from_text(name));
  }
  return chosen;
}

// The values the report must hide: the settings' passwords and the sign-in of the profile's client settings,
// except the player's name, which the admins need and the game's logs carry everywhere.
SecretSet report_secrets(const AppState& app, const Settings& settings, const std::filesystem::path& profile) {
  SecretSet secrets;
  for (const std::string& word : readable_words(app, settings)) secrets.keep_readable(word);
  for (const std::string& secret : settings_secrets(settings)) secrets.add(secret);
  for (const char* name : {"clientsettings.json", "fplayclientsettings.json"}) {
    const std::optional<ClientSettings> client = read_settings_leniently(profile, name);
    if (!client) continue;
    const auto strings = client->find("stringSettings");
    if (strings == client->end() || !strings->is_object()) continue;
    for (std::string_view key : kSignInKeys) {
      const auto value = strings->find(std::string(key));
      if (key != "playername" && value != strings->end() && value->is_string()) secrets.add(value->get<std::string>());
    }
  }
  return secrets;
}

// One line per mod file: folder, name, size, CRC-32, and whether the launcher manages it or the player added it.
std::string mod_list(const AppState& app, const std::filesystem::path& profile, const std::string& serverId) {
  const ManagedSet managed = read_managed_set(profile / "mods-state.json");
  const std::pair<std::string, std::filesystem::path> folders[] = {
      {"Mods", profile / "Mods"},
      {"user-mods/all", app.folders.userMods() / "all"},
      {"user-mods/" + serverId, app.folders.userMods() / path_from_text(serverId)},
  };
  std::string list = "папка\tимя\tразмер\tCRC-32\tчей\n";
  for (const auto& [label, folder] : folders) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      std::error_code entryError;
      if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError)) continue;
      const std::string name = path_text(entry.path().filename());
      const auto size = entry.file_size(entryError);
      const std::optional<std::uint32_t> crc = crc32_of_file(entry.path());
      const bool isManaged = label == "Mods" && managed.contains(name);
      list += fmt::format("{}\t{}\t{}\t{}\t{}\n", label, name, entryError ? 0 : size,
                          crc ? fmt::format("{:08x}", *crc) : "-", isManaged ? "сервер" : "игрок");
      if (list.size() > kReportSettingsLimit) return list + "…список обрезан\n";
    }
  }
  return list;
}

std::string system_text(AppState& app, const Settings& settings, std::time_t made, const ReportWriter& report) {
  const Deployment& d = app.deployment;
  std::optional<std::string> gameVersion;
  if (settings.gamePath && app.gameVersion) gameVersion = app.gameVersion(app, *settings.gamePath);
  char when[32];
  const std::tm local = platform::local_time(made);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &local);
  std::string text = fmt::format(
      "Отчёт собран: {}\n"
      "Лаунчер: {}\n"
      "Игра: {}\n"
      "Папка игры: {}\n"
      "Выбранный сервер: {}\n"
      "WebKitGTK: {}\n"
      "Система: {}\n"
      "Отрисовка: {}\n"
      "Сайт: {}\n"
      "Страницы лаунчера: {}, {}\n"
      "Google Диск: {}, {}\n"
      "Мастер-сервер: {}\n"
      "Обновления: {}\n",
      when, kLauncherVersion, gameVersion.value_or("неизвестна"), settings.gamePath.value_or("не выбрана"),
      settings.selectedServer, platform::web_engine_version(), platform::os_release(), platform::renderer_name(),
      d.siteOrigin, d.launcherPageOrigins[0], d.launcherPageOrigins[1], d.driveWebOrigin, d.driveDownloadOrigin,
      d.masterServerOrigin, d.updateEndpoint());
  // How many, never which: the admins learn that something was hidden where, and nothing about it.
  text += "\nСкрыто значений (заменены на *** или удалены):\n";
  for (const auto& [name, count] : report.hidden) text += fmt::format("  {}: {}\n", name, count);
  if (!report.notes.empty()) {
    text += "\nНе вошло в отчёт:\n";
    for (const std::string& note : report.notes) text += "  " + note + "\n";
  }
  return text;
}

Result<void, std::error_code> write_entries(AppState& app, ZipWriter& zip, std::time_t made) {
  const Settings settings = app.settings.copy();
  const std::filesystem::path profile = server_profile_folder(app.folders, settings.selectedServer);
  const std::filesystem::path logs = profile_logs_folder(app.folders, settings.selectedServer);
  const SecretSet secrets = report_secrets(app, settings, profile);
  ReportWriter report{zip, secrets};

  const auto log = launcher_log();
  if (log) log->flush();
  const std::filesystem::path logFile =
      log ? log->file() : launcher_log_file(platform::user_state_folder(), app.folders.dataRoot);
  std::filesystem::path oldLog = logFile;
  oldLog += ".1";
  struct LogEntry {
    std::string name;
    std::filesystem::path file;
    RedactionScope scope;
  };
  std::vector<LogEntry> logFiles = {
      {"launcher.log", logFile, RedactionScope::launcherLine},
      {"launcher.log.1", oldLog, RedactionScope::launcherLine},
      {"game/launcher-game-output.log", logs / "launcher-game-output.log", RedactionScope::gameLog},
  };
  const std::vector<std::filesystem::path> clientLogs = newest_session_client_logs(logs);
  if (clientLogs.empty()) report.notes.push_back("game/client-main.log: нет файла");
  for (const std::filesystem::path& file : clientLogs) {
    logFiles.push_back({"game/" + path_text(file.filename()), file, RedactionScope::gameLog});
  }
  for (const LogEntry& entry : logFiles) {
    if (auto added = report.add_log_tail(entry.name, entry.file, entry.scope); !added) return added;
  }

  if (auto added = report.add_text("settings.json", settings_without_passwords(report, app.folders.settingsFile()));
      !added) {
    return added;
  }
  const std::string clientSettingsName = client_settings_file_name(settings.gamePath);
  auto clientSettings = client_settings_without_sign_in(report, profile, clientSettingsName);
  if (auto added = report.add_text("game/" + clientSettingsName, clientSettings); !added) return added;
  if (auto added = report.add_text("mods.txt", mod_list(app, profile, settings.selectedServer)); !added) return added;
  auto state = report.small_file("mods-state.json", profile / "mods-state.json");
  if (auto added = report.add_text("mods-state.json", state); !added) return added;

  if (auto added = zip.add("system.txt", system_text(app, settings, made, report)); !added) return added;
  return zip.finish();
}

}  // namespace

Result<std::filesystem::path> support_report_folder(const std::optional<std::filesystem::path>& downloads,
                                                    const Folders& folders) {
  if (!downloads) return folders.dataRoot;
  // Downloads is taken as the player set it up: a link to a folder on another disk is that folder.
  auto folder = platform::Folder::open_root(*downloads);
  if (folder) return folder->path();
  if (folder.error().code == std::errc::no_such_file_or_directory) return folders.dataRoot;
  if (folder.error().code == platform::FileAccessError::wrongType) {
    return CommandError{"report_folder",
                        "Папка загрузок — не обычная папка, отчёт не сохранён: " + path_text(*downloads)};
  }
  return io_error(folder.error().code);
}

std::string support_report_name(std::time_t made) {
  const std::tm local = platform::local_time(made);
  char name[64];
  std::strftime(name, sizeof name, "velmora-report-%Y-%m-%d-%H%M%S.zip", &local);
  return name;
}

Result<std::filesystem::path> write_support_report(AppState& app, const std::filesystem::path& folder,
                                                   std::time_t made) {
  const std::string name = support_report_name(made);
  const std::filesystem::path target = folder / path_from_text(name);
  // The folder is made when missing, as a fresh data root or a Downloads the desktop never made can be.
  auto opened = platform::Folder::open_root(folder, platform::Create::yes);
  if (!opened) return io_error(opened.error().message());
  // The atomic write replaces whatever is at the name; a link or a FIFO there is someone else's, so it stays.
  auto existing = opened->type(name);
  if (!existing) return io_error(existing.error().message());
  if (*existing != platform::EntryType::missing && *existing != platform::EntryType::regular) {
    return CommandError{"report_folder", "На месте отчёта не обычный файл, отчёт не сохранён: " + path_text(target)};
  }
  auto written = opened->write_streamed(name, platform::FileKind::privateFile, [&](const platform::ByteSink& write) {
    ZipWriter zip(write, kSupportReportLimit, made);
    return write_entries(app, zip, made);
  });
  if (!written) return io_error(written.error().code);
  return target;
}

Answer make_support_report_command(CommandContext& context) {
  const auto started = std::chrono::steady_clock::now();
  auto folder = support_report_folder(platform::downloads_folder(), context.app.folders);
  if (!folder) return err(std::move(folder).error());
  const std::time_t made = std::time(nullptr);
  auto report = context.pools.blocking.run_and_wait([&] { return write_support_report(context.app, *folder, made); });
  if (!report) return err(std::move(report).error());
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::error_code error;
  log_info(LogArea::settings, fmt::format("отчёт для администрации: {}, {} байт, {:.1f} с", path_text(*report),
                                          std::filesystem::file_size(*report, error), seconds));
  // The folder opens only when the player asks, from the notice that names the file.
  return Json{{"path", path_text(*report)}, {"folder", path_text(*folder)}};
}

Answer open_support_report_folder_command(CommandContext& context) {
  auto folder = support_report_folder(platform::downloads_folder(), context.app.folders);
  if (!folder) return err(std::move(folder).error());
  if (auto opened = context.shell.open(path_text(*folder)); !opened) {
    log_warning(LogArea::window, "папка отчёта не открылась: " + opened.error());
    return CommandError{"open_failed", opened.error()};
  }
  return Json(nullptr);
}

}  // namespace velmora
