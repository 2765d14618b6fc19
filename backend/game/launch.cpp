#include "game/launch.h"

#include "base/errors.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_view.h"
#include "game/client_settings_name.h"
#include "game/game_folder.h"
#include "game/game_watch.h"
#include "game/profiles.h"
#include "platform/file_roots.h"
#include "platform/shared_output_file.h"

namespace velmora {

std::vector<std::string> game_arguments(const std::filesystem::path& profile, const std::string& address,
                                        const std::optional<std::string>& password, const std::string& launchArgs) {
  std::vector<std::string> arguments = {"--dataPath", path_text(profile), "--connect", address};
  if (password) {
    arguments.push_back("--pw");
    arguments.push_back(*password);
  }
  for (std::string& word : split_at_white_space(launchArgs)) arguments.push_back(std::move(word));
  return arguments;
}

namespace {

// Starts the game with both its output streams going to `outputLog`, emptied first. The launcher's own handles
// to the log are closed once the game holds its copies.
Result<platform::ChildProcess> start_game(const std::filesystem::path& gameFolder,
                                          const std::filesystem::path& outputLog,
                                          std::vector<std::string> arguments) {
  // The game's output may repeat its arguments, the server password among them.
  auto log = platform::SharedOutputFile::create(outputLog, platform::FileKind::privateFile);
  if (!log) return io_error(log.error());
  auto game = platform::spawn({
      .program = gameFolder / "Vintagestory.exe",
      .arguments = std::move(arguments),
      .workingFolder = gameFolder,
      .output = log->first(),
      .errors = log->second(),
  });
  if (!game) return CommandError{"spawn_failed", "Не удалось запустить игру: " + game.error()};
  return std::move(*game);
}

}  // namespace

Result<Json> launch(AppState& app, platform::Shell& shell, const LaunchOptions& options) {
  const Settings settings = app.settings.copy();
  const ServerConfig* server = find_server(app.servers, settings.selectedServer);
  if (!server) return CommandError{"unknown_server", "Сервер не выбран"};
  if (!has_access(*server, settings)) return CommandError{"no_access", "Нет доступа к этому серверу"};
  const std::string address = effective_address(*server, settings);
  if (address.empty()) return CommandError{"no_address", "Адрес сервера пока не задан"};
  if (!settings.gamePath || !is_game_folder(*settings.gamePath)) {
    return CommandError{"no_game", "Укажите папку с игрой"};
  }
  const std::filesystem::path gameFolder = *settings.gamePath;
  const std::string settingsFileName = client_settings_file_name(gameFolder);
  const std::filesystem::path logs = profile_logs_folder(app.folders, server->id);
  const std::filesystem::path outputLog = logs / "launcher-game-output.log";
  std::optional<std::string> password;
  if (auto stored = settings.serverPasswords.find(server->id); stored != settings.serverPasswords.end()) {
    password = stored->second;
  }
  // The profile stays locked until the game counts as running: no settings change lands in a starting game's files.
  auto game = app.profileFiles.with([&](ProfileFiles& held) -> Result<platform::ChildProcess> {
    if (game_running(app)) return CommandError{"game_running", "Игра уже открыта"};
    auto profile = prepare_profile(app, held, server->id, settingsFileName);
    if (!profile) return io_error(profile.error());
    if (auto made = platform::Folder::open_beneath(app.folders.dataRoot, logs, platform::Create::yes); !made) {
      return io_error(made.error().message());
    }
    auto started = start_game(gameFolder, outputLog, game_arguments(*profile, address, password, settings.launchArgs));
    if (started) app.runningServer.with([&](auto& running) { running = server->id; });
    return started;
  });
  if (!game) return std::move(game).error();

  log_info(LogArea::launch, "игра запущена: сервер " + server->id + ", адрес " + address + ", журнал " +
                                path_text(outputLog));
  if (settings.minimizeOnLaunch) shell.minimize_main_window();
  const auto started = std::chrono::steady_clock::now();
  auto watching = watch_game(app, shell,
                             {std::move(*game), started, outputLog, logs / "client-main.log", server->id},
                             options.clientLogAfter);
  if (!watching) {
    // Without a watcher nobody would ever clear it; the game process check still sees the game.
    app.runningServer.with([](auto& running) { running.reset(); });
    return io_error(std::move(watching).error());
  }
  return build_app_view(app);
}

Answer launch_command(CommandContext& context) { return launch(context.app, context.shell); }

}  // namespace velmora
