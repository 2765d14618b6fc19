#include "mods/mod_sync.h"

#include <fmt/format.h>

#include <exception>

#include "base/log.h"
#include "base/text.h"
#include "mods/archive_source.h"
#include "mods/drive_source.h"
#include "mods/install.h"
#include "mods/managed_set.h"
#include "mods/mod_file_name.h"
#include "platform/file_roots.h"

namespace velmora {
namespace {

struct ProfilePaths {
  InstallFolders folders;
  std::filesystem::path stateFile;
};

ProfilePaths profile_paths(const std::filesystem::path& profile) {
  return {{profile / "Mods", profile / ".mods-download"}, profile / "mods-state.json"};
}

Result<void, std::string> create_mods_folder(const ProfilePaths& paths) {
  auto profile = platform::Folder::open_root(paths.folders.mods.parent_path(), platform::Create::yes,
                                             platform::FileKind::privateFile);
  if (!profile) return err(profile.error().message());
  if (auto made = profile->folder(paths.folders.mods.filename(), platform::Create::yes); !made) {
    return err(made.error().message());
  }
  return {};
}

// Deletes the managed files the server no longer lists; answers how many were deleted.
Result<std::size_t, std::string> remove_dropped(const ManagedSet& managed, const ManagedSet& listed,
                                                const std::filesystem::path& modsFolder) {
  std::size_t removed = 0;
  auto folder = platform::Folder::open_root(modsFolder);
  if (!folder) return err(folder.error().message());
  for (const std::string& name : managed) {
    if (listed.contains(name) || !is_mod_file_name(name)) continue;
    auto gone = folder->remove(name);
    if (!gone) return err(gone.error().message());
    if (*gone) ++removed;
  }
  return removed;
}

Result<SyncResult, std::string> site_attempt(const SyncRequest& request, const SyncNetwork& network,
                                             const ProfilePaths& paths, ProgressEmitter& progress) {
  if (auto created = create_mods_folder(paths); !created) return err(std::move(created).error());
  progress.check();
  const ArchiveSource source{request.archiveUrl, request.password, network.limits};
  auto listing = read_archive(source);
  if (!listing) return err(std::move(listing).error());
  const std::vector<ArchiveEntry>* entries = &listing->entries;

  ManagedSet managed = read_managed_set(paths.stateFile);
  ManagedSet listed;
  for (const ArchiveEntry& entry : *entries) listed.insert(entry.name);
  const std::vector<ArchiveEntry> selected = select_changed(*entries, paths.folders.mods);

  // Known as managed before any byte arrives, so that files of an interrupted run are removed later if dropped.
  ManagedSet extended = managed;
  extended.insert(listed.begin(), listed.end());
  if (auto written = write_managed_set(paths.stateFile, extended); !written) return err(std::move(written).error());
  // Parts of this archive version that an earlier run received stay, to be continued.
  auto resumes = prepare_staging(paths.folders, listing->validator, selected);
  if (!resumes) return err(std::move(resumes).error());

  SyncResult result;
  if (!selected.empty()) {
    auto installed = fetch_and_install(source, listing->validator, selected, *resumes, paths.folders, progress);
    if (!installed) return err(std::move(installed).error());
  }
  result.updated = selected.size();
  auto removed = remove_dropped(managed, listed, paths.folders.mods);
  if (!removed) return err(std::move(removed).error());
  result.removed = *removed;
  if (auto written = write_managed_set(paths.stateFile, listed); !written) return err(std::move(written).error());
  remove_staging(paths.folders);
  return result;
}

Result<SyncResult, std::string> drive_attempt(const SyncRequest& request, const SyncNetwork& network,
                                              const ProfilePaths& paths, ProgressEmitter& progress) {
  if (auto created = create_mods_folder(paths); !created) return err(std::move(created).error());
  progress.check();
  const DriveSource source{*request.driveFolderId, network.driveWebOrigin, network.driveDownloadOrigin,
                           network.limits};
  auto entries = list_drive_folder(source);
  if (!entries) entries = list_drive_folder(source);
  if (!entries) return err(std::move(entries).error());
  if (entries->empty()) return err(std::string("Папка модов на Google Диске пуста или недоступна"));

  auto selected = probe_and_select(source, *entries, paths.folders.mods);
  if (!selected) return err(std::move(selected).error());

  ManagedSet managed = read_managed_set(paths.stateFile);
  for (const DriveEntry& entry : *entries) managed.insert(entry.name);
  if (auto written = write_managed_set(paths.stateFile, managed); !written) return err(std::move(written).error());
  if (auto staging = reset_staging(paths.folders); !staging) return err(std::move(staging).error());

  auto installed = fetch_drive_files(source, *selected, paths.folders, progress);
  if (!installed) return err(std::move(installed).error());
  remove_staging(paths.folders);
  return SyncResult{selected->size(), 0, true};
}

// A failed sync is recorded as the command's error.
void log_sync(const std::string& serverId, const SyncResult& result, std::chrono::steady_clock::duration took) {
  log_info(LogArea::sync,
           fmt::format("моды {} синхронизированы: источник {}, обновлено {}, удалено {}, запасной путь {}, {} байт, "
                       "{:.1f} с",
                       serverId, result.fallback ? "Google Диск" : "сайт", result.updated, result.removed,
                       result.fallback ? "да" : "нет", result.bytes, std::chrono::duration<double>(took).count()));
}

}  // namespace

Json sync_result_json(const SyncResult& result) {
  return Json{{"updated", result.updated}, {"removed", result.removed}, {"fallback", result.fallback},
              {"bytes", result.bytes}};
}

Result<SyncResult, std::string> run_sync(const SyncRequest& request, const SyncNetwork& network,
                                         ProgressEmitter& progress) {
  const ProfilePaths paths = profile_paths(request.profileFolder);
  auto site = site_attempt(request, network, paths, progress);
  if (site) site->bytes = progress.received();
  // A sync the player stopped ends there: the Drive folder is no replacement for a wish.
  if (site || !request.driveFolderId || progress.cancelled()) return site;
  auto drive = drive_attempt(request, network, paths, progress);
  if (drive) drive->bytes = progress.received();
  if (drive || progress.cancelled()) return drive;
  return err(fmt::format("Сайт: {}. Google Диск: {}", site.error(), drive.error()));
}

Result<Json> sync_mods(AppState& app, platform::Shell& shell, Pools& pools, const SyncOptions& options) {
  const SyncResult nothing;
  const Settings settings = app.settings.copy();
  const ServerConfig* server = find_server(app.servers, settings.selectedServer);
  if (!server) return sync_result_json(nothing);

  std::optional<std::string> password;
  if (server->modsPassword) {
    if (auto stored = settings.serverPasswords.find(server->id); stored != settings.serverPasswords.end()) {
      password = stored->second;
    } else if (server->modsArchive) {
      return CommandError{"mods_password", "Не указан пароль сервера"};
    }
  }
  if (!server->modsArchive) return sync_result_json(nothing);
  if (app.runningServer.copy() || game_process_running()) return sync_result_json(nothing);

  if (app.modSyncBusy.exchange(true)) return CommandError{"mods_busy", "Моды уже обновляются"};
  struct ClearBusy {
    AppState& app;
    ~ClearBusy() { app.modSyncBusy.store(false); }
  } clearBusy{app};

  const SyncRequest request{server->id, *server->modsArchive, app.folders.profiles() / path_from_text(server->id), password,
                            server->modsFolder};
  SyncNetwork network{app.deployment.driveWebOrigin, app.deployment.driveDownloadOrigin};
  if (options.limits) network.limits = *options.limits;

  Result<SyncResult, std::string> outcome = err(std::string());
  const auto started = std::chrono::steady_clock::now();
  app.modSyncCancel.store(false);
  try {
    outcome = pools.blocking.run_and_wait([&]() -> Result<SyncResult, std::string> {
      ProgressEmitter progress([&shell](const Json& payload) { shell.emit("mods-progress", payload); },
                               &ProgressEmitter::Clock::now, &app.modSyncCancel);
      return run_sync(request, network, progress);
    });
  } catch (const std::exception& e) {
    return CommandError{"mods_sync", e.what()};
  }
  if (outcome) log_sync(server->id, *outcome, std::chrono::steady_clock::now() - started);
  if (!outcome && app.modSyncCancel.load()) {
    log_info(LogArea::sync, fmt::format("обновление модов {} отменено игроком", server->id));
    return CommandError{"mods_cancelled", std::string(kSyncCancelledText)};
  }
  if (!outcome) {
    const std::string code = outcome.error() == kPasswordRefusedText ? "mods_password" : "mods_sync";
    return CommandError{code, std::move(outcome).error()};
  }
  return sync_result_json(*outcome);
}

Answer sync_mods_command(CommandContext& context) { return sync_mods(context.app, context.shell, context.pools); }

Result<Json> cancel_sync_mods(AppState& app) {
  if (!app.modSyncBusy.load()) return Json(false);
  app.modSyncCancel.store(true);
  return Json(true);
}

Answer cancel_sync_mods_command(CommandContext& context) { return cancel_sync_mods(context.app); }

}  // namespace velmora
