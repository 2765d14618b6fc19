#include <webkit2/webkit2.h>

#include <filesystem>

#include "platform/linux/window/gtk_shell.h"
#include "platform/linux/window/main_thread.h"
#include "platform/linux/window/renderer_choice.h"
#include "platform/linux/window/resource_paths.h"
#include "platform/linux/window/script_engine_choice.h"

namespace velmora::platform {

std::filesystem::path packaged_pages_folder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return pages_folder_of(error ? std::filesystem::current_path(error) / "velmora" : program);
}

Result<std::unique_ptr<WindowShell>, std::string> start_window_shell(WindowConfig config) {
  mark_main_thread();
  choose_renderer();
  choose_script_engine();
  g_set_prgname("online.velmora.launcher");
  g_set_application_name("Velmora");
  if (!gtk_init_check(nullptr, nullptr)) {
    return err(std::string("нет доступа к экрану (проверьте DISPLAY или WAYLAND_DISPLAY)"));
  }
  // The command bridge needs script messages with replies.
  if (webkit_get_major_version() < 2 || (webkit_get_major_version() == 2 && webkit_get_minor_version() < 40)) {
    return err(std::string("нужен WebKitGTK 2.40 или новее"));
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(config.pagesFolder / "index.html", error)) {
    return err("нет страниц лаунчера в " + config.pagesFolder.string());
  }
  return std::unique_ptr<WindowShell>(std::make_unique<GtkShell>(std::move(config)));
}

}  // namespace velmora::platform
