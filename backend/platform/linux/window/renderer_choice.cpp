#include "platform/linux/window/renderer_choice.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace velmora::platform {
namespace {

bool usable_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

bool proprietary_nvidia_driver() { return access("/proc/driver/nvidia/version", F_OK) == 0; }

bool asked_for_software_rendering() {
  const char* value = std::getenv("VELMORA_SOFTWARE_RENDERING");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

void choose_renderer() {
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr) return;
  if (asked_for_software_rendering() || !usable_render_node() || proprietary_nvidia_driver()) {
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  }
}

}  // namespace velmora::platform
