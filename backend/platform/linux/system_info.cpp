#include "platform/system_info.h"

#include <dlfcn.h>
#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include <fmt/format.h>

namespace velmora::platform {
namespace {

std::string unquoted(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::optional<std::filesystem::path> folder(const char* path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace

std::optional<std::filesystem::path> user_state_folder() { return folder(g_get_user_state_dir()); }

std::optional<std::filesystem::path> downloads_folder() {
  return folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
}

std::string os_release() {
  std::ifstream file("/etc/os-release");
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(file, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = unquoted(line.substr(equals + 1));
  }
  if (values.contains("PRETTY_NAME")) return values["PRETTY_NAME"];
  if (values.contains("NAME")) return values["NAME"] + (values.contains("VERSION") ? " " + values["VERSION"] : "");
  return "неизвестна";
}

std::string web_engine_version() {
  // Looked up at run time: the backend itself does not link WebKitGTK, the window program does.
  using VersionPart = unsigned (*)();
  auto part = [](const char* name) { return reinterpret_cast<VersionPart>(::dlsym(RTLD_DEFAULT, name)); };
  const VersionPart major = part("webkit_get_major_version");
  const VersionPart minor = part("webkit_get_minor_version");
  const VersionPart micro = part("webkit_get_micro_version");
  if (!major || !minor || !micro) return "не загружен";
  return fmt::format("{}.{}.{}", major(), minor(), micro());
}

std::string renderer_name() {
  const char* disabled = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  return disabled != nullptr && *disabled != '\0' ? "программный (DMA-BUF выключен)" : "DMA-BUF";
}

}  // namespace velmora::platform
