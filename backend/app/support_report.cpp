#include "app/support_report.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "base/text.h"
#include "core/identity.h"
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

// What went into the report and what could not, for system.txt.
struct ReportWriter {
  ZipWriter& zip;
  std::vector<std::string> notes;

  // A failure of the archive itself ends the report; a source that cannot be read only leaves a note.
  Result<void, std::error_code> add_file_tail(const std::string& name, const std::filesystem::path& file) {
    auto folder = platform::Folder::open_root(file.parent_path());
    auto type = folder ? folder->type(file.filename()) : Result<platform::EntryType, platform::FileError>(folder.error());
    if (!type || *type == platform::EntryType::missing) {
      notes.push_back(fmt::format("{}: нет файла", name));
      return {};
    }
    // A link could carry any of the player's files into an archive meant for other people.
    if (*type == platform::EntryType::link) {
      notes.push_back(fmt::format("{}: ссылка, не включён", name));
      return {};
    }
    if (auto begun = zip.begin_entry(name); !begun) return begun;
    Result<void, std::error_code> archived;
    auto read = folder->read_in_pieces(file.filename(), kPiece, kReportLogTail, [&](std::string_view piece) {
      archived = zip.write(piece);
      return archived.ok();
    });
    if (!archived) return archived;
    if (!read) notes.push_back(fmt::format("{}: не прочитан: {}", name, read.error().code.message()));
    return zip.end_entry();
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
  if (auto passwords = parsed->find("serverPasswords"); passwords != parsed->end()) {
    Json ids = Json::array();
    if (passwords->is_object()) {
      for (const auto& [id, password] : passwords->items()) ids.push_back(id);
    }
    *passwords = std::move(ids);
  }
  // A password typed into the launch arguments is as secret as a stored one.
  if (auto args = parsed->find("launchArgs"); args != parsed->end() && args->is_string()) {
    *args = redact_secrets(args->get<std::string>(), {});
  }
  return parsed->dump(2);
}

std::optional<std::string> client_settings_without_sign_in(ReportWriter& report, const std::filesystem::path& profile,
                                                           const std::string& name) {
  std::optional<ClientSettings> settings = read_settings_leniently(profile, name);
  if (!settings) {
    report.notes.push_back(name + ": нет файла или не читается");
    return std::nullopt;
  }
  if (auto strings = settings->find("stringSettings"); strings != settings->end() && strings->is_object()) {
    for (std::string_view key : kSignInKeys) strings->erase(std::string(key));
  }
  return settings_file_text(*settings);
}

// The newest client-*.log of the profile's Logs folder.
std::optional<std::filesystem::path> newest_client_log(const std::filesystem::path& logs) {
  std::optional<std::filesystem::path> newest;
  std::filesystem::file_time_type newestTime;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(logs, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("client-") || !name.ends_with(".log") || !entry.is_regular_file(error)) continue;
    const auto time = entry.last_write_time(error);
    if (error) continue;
    if (!newest || time > newestTime) {
      newest = entry.path();
      newestTime = time;
    }
  }
  return newest;
}

// One line per mod file: folder, name, size, CRC-32, and whether the launcher manages it or the player added it.
std::string mod_list(const AppState& app, const std::filesystem::path& profile, const std::string& serverId) {
  const ManagedSet managed = read_managed_set(profile / "mods-state.json");
  const std::pair<std::string, std::filesystem::path> folders[] = {
      {"Mods", profile / "Mods"},
      {"user-mods/all", app.folders.userMods() / "all"},
      {"user-mods/" + serverId, app.folders.userMods() / serverId},
  };
  std::string list = "папка\tимя\tразмер\tCRC-32\tчей\n";
  for (const auto& [label, folder] : folders) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      std::error_code entryError;
      if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError)) continue;
      const std::string name = entry.path().filename().string();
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

std::string system_text(AppState& app, const Settings& settings, std::time_t made,
                        const std::vector<std::string>& notes) {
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
  if (!notes.empty()) {
    text += "\nНе вошло в отчёт:\n";
    for (const std::string& note : notes) text += "  " + note + "\n";
  }
  return text;
}

Result<void, std::error_code> write_entries(AppState& app, ZipWriter& zip, std::time_t made) {
  const Settings settings = app.settings.copy();
  const std::filesystem::path profile = server_profile_folder(app.folders, settings.selectedServer);
  const std::filesystem::path logs = profile_logs_folder(app.folders, settings.selectedServer);
  ReportWriter report{zip, {}};

  const auto log = launcher_log();
  if (log) log->flush();
  const std::filesystem::path logFile =
      log ? log->file() : launcher_log_file(platform::user_state_folder(), app.folders.dataRoot);
  std::filesystem::path oldLog = logFile;
  oldLog += ".1";
  const std::pair<std::string, std::filesystem::path> logFiles[] = {
      {"launcher.log", logFile},
      {"launcher.log.1", oldLog},
      {"game/launcher-game-output.log", logs / "launcher-game-output.log"},
  };
  for (const auto& [name, file] : logFiles) {
    if (auto added = report.add_file_tail(name, file); !added) return added;
  }
  if (auto clientLog = newest_client_log(logs)) {
    auto added = report.add_file_tail("game/" + clientLog->filename().string(), *clientLog);
    if (!added) return added;
  } else {
    report.notes.push_back("game/client-*.log: нет файла");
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

  if (auto added = zip.add("system.txt", system_text(app, settings, made, report.notes)); !added) return added;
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
  const std::filesystem::path target = folder / name;
  auto opened = platform::Folder::open_root(folder);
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
  if (auto opened = context.shell.open(path_text(*folder)); !opened) {
    log_warning(LogArea::window, "папка отчёта не открылась: " + opened.error());
  }
  return Json{{"path", path_text(*report)}};
}

}  // namespace velmora
