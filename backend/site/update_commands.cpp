#include "site/update_commands.h"

#include <fmt/format.h>

#include <cstdio>

#include "base/log.h"
#include "core/identity.h"
#include "platform/self_update.h"

namespace velmora {
namespace {

// Clears the busy flag however the check ends.
struct BusyRelease {
  std::atomic<bool>& flag;
  ~BusyRelease() { flag.store(false); }
};

void report_to_stderr(const std::string& text) {
  // One write per line, so lines of concurrent checks never interleave.
  log_warning(LogArea::update, "проверка обновления: " + text);
  const std::string line = "обновление лаунчера: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

UpdateSource launcher_update_source(const AppState& app) {
  return UpdateSource{
      .endpoint = app.deployment.updateEndpoint(),
      .publicKey = app.deployment.updatePublicKey,
      .runningVersion = std::string(kLauncherVersion),
      .downloadFolder = app.updateTree ? app.updateTree->parent_path() : std::filesystem::path(),
  };
}

Json check_update(AppState& app, const UpdateSource& source, const std::function<void(const std::string&)>& report) {
  if (auto pending = app.pendingUpdate.with([](const auto& update) -> std::optional<std::string> {
        if (update) return update->version;
        return std::nullopt;
      })) {
    return *pending;
  }
  if (app.updateCheckBusy.exchange(true)) return nullptr;
  BusyRelease release{app.updateCheckBusy};

  if (!app.updateTree) {
    // Said once: a launcher that cannot replace itself would say the same every four hours.
    if (!app.noSelfUpdateReported.exchange(true)) report(app.noSelfUpdateReason);
    return nullptr;
  }
  // The check owns the kept bytes while it runs (the busy flag keeps it the only one) and leaves back what it kept.
  std::optional<PartialUpdate> kept;
  app.partialUpdate.with([&kept](auto& partial) { kept.swap(partial); });
  auto fetched = fetch_update(source, kept);
  app.partialUpdate.with([&kept](auto& partial) { partial = std::move(kept); });
  if (!fetched) {
    report(fetched.error());
    return nullptr;
  }
  if (!*fetched) return nullptr;
  DownloadedUpdate& update = **fetched;
  std::string version = update.version;
  app.pendingUpdate.with([&update](auto& pending) {
    pending = PendingUpdate{std::move(update.version), std::move(update.description), std::move(update.package)};
  });
  return version;
}

Result<void> install_update(AppState& app) {
  if (auto closed = require_game_closed(app); !closed) return closed;
  std::optional<PendingUpdate> update;
  app.pendingUpdate.with([&update](auto& pending) { update.swap(pending); });
  if (!update) return CommandError{"no_update", "Обновление не найдено"};

  auto failed = [&app, &update](std::string text) {
    app.pendingUpdate.with([&update](auto& pending) {
      if (!pending) pending = std::move(update);
    });
    return CommandError{"update_failed", std::move(text)};
  };
  if (!app.updateTree) return failed(app.noSelfUpdateReason);
  auto swapped = platform::install_update_package(update->package, *app.updateTree, update->version);
  if (!swapped) return failed(std::move(swapped).error());
  log_info(LogArea::update, "обновление " + update->version + " установлено, перезапуск");
  if (auto log = launcher_log()) log->flush();
  // The old tree stays beside the new one until the new program runs; a failed start puts it back.
  std::string why = platform::restart_launcher(*app.updateTree);
  if (auto back = swapped->roll_back(); !back) why += "; " + back.error();
  return failed(std::move(why));
}

Answer check_update_command(CommandContext& context) {
  Json found = check_update(context.app, launcher_update_source(context.app), report_to_stderr);
  log_info(LogArea::update, found.is_string() ? "найдено обновление " + found.get<std::string>()
                                              : std::string("проверка обновления: нового нет"));
  return found;
}

Answer install_update_command(CommandContext& context) {
  if (auto installed = install_update(context.app); !installed) return std::move(installed).error();
  return Json(nullptr);
}

}  // namespace velmora
