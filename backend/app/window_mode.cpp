#include "app/window_mode.h"

#include <fmt/format.h>

#include <cstdio>
#include <ostream>

#include "app/command_table.h"
#include "app/startup.h"
#include "base/log.h"
#include "base/url_for_log.h"
#include "core/dispatch.h"
#include "core/identity.h"
#include "platform/linux/window/window_shell.h"
#include "platform/self_update.h"
#include "platform/system_info.h"

namespace velmora {
namespace {

platform::WindowConfig window_config(const AppState& app, bool automation) {
  const auto pages = platform::packaged_pages_folder();
  platform::WindowConfig config{
      .pagesFolder = pages,
      .assetFolders = {app.folders.thumbnails()},
      .siteOrigin = app.deployment.siteOrigin,
      .version = std::string(kLauncherVersion),
      .icon = pages / "assets" / "icon.png",
      .automation = automation,
      // Beside settings.json, not in it: a second launcher's settings are never overwritten by this window closing.
      .placementFile = app.folders.dataRoot / "window.json",
  };
  if (app.known.pictures) config.assetFolders.push_back(*app.known.pictures / "Vintagestory");
  return config;
}

void log_start_up(const AppState& app) {
  const Deployment& d = app.deployment;
  log_info(LogArea::start,
           fmt::format("лаунчер {} запущен; сайт {}, страницы {} и {}, Google Диск {} и {}, мастер-сервер {}; "
                       "отрисовка: {}",
                       kLauncherVersion, url_for_log(d.siteOrigin), url_for_log(d.launcherPageOrigins[0]),
                       url_for_log(d.launcherPageOrigins[1]), url_for_log(d.driveWebOrigin),
                       url_for_log(d.driveDownloadOrigin), url_for_log(d.masterServerOrigin),
                       platform::renderer_name()));
}

}  // namespace

int run_window(bool automation, std::ostream& errors) {
  // An install killed half-way leaves its unpacked or replaced tree beside the installed one.
  if (auto tree = platform::locate_update_tree()) platform::repair_interrupted_update(*tree);
  auto app = start_up(platform::environment_path("VELMORA_DEPLOYMENT"),
                      platform::read_known_folders());
  if (!app) {
    errors << app.error() << '\n';
    return 3;
  }
  start_launcher_log(**app);
  auto shell = platform::start_window_shell(window_config(**app, automation));
  if (!shell) {
    errors << "не удалось запустить лаунчер: " << shell.error() << '\n';
    log_error(LogArea::start, "окно не открылось: " + shell.error());
    launcher_log()->flush();
    return 1;
  }
  log_start_up(**app);
  Pools pools;
  Runtime runtime{command_table(), **app, **shell, pools};
  (*shell)->run([&runtime](std::string_view name, std::string argumentsJson, platform::CommandAnswer answer) {
    return dispatch(runtime, name, std::move(argumentsJson), [answer = std::move(answer)](const Answer& result) {
      EncodedAnswer encoded = encode_answer(result);
      answer(encoded.ok, std::move(encoded.json));
    });
  });
  // The window is closed and the program ends now: tasks still running (a download, a dialog that lost its window)
  // are not waited for, as nothing is saved on exit and every file the launcher writes is replaced atomically.
  launcher_log()->flush();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace velmora
