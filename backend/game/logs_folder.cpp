#include "game/logs_folder.h"

#include "base/errors.h"
#include "base/text.h"
#include "game/profiles.h"
#include "platform/file_roots.h"

namespace velmora {

Result<Json> open_logs_folder(AppState& app, platform::Shell& shell) {
  const std::string selected = app.settings.with([](const Settings& settings) { return settings.selectedServer; });
  // The id is not looked up in the catalog: the folder of any id can be shown.
  const std::filesystem::path logs = profile_logs_folder(app.folders, selected);
  if (auto made = platform::Folder::open_beneath(app.folders.dataRoot, logs, platform::Create::yes); !made) {
    return io_error(made.error().message());
  }
  if (auto opened = shell.open(path_text(logs)); !opened) return CommandError{"open_failed", opened.error()};
  return Json(nullptr);
}

Answer open_logs_folder_command(CommandContext& context) { return open_logs_folder(context.app, context.shell); }

}  // namespace velmora
