#include "platform/desktop_entry.h"

namespace velmora::platform {
namespace {

// Start-menu shortcuts on Windows are the installer's job; the desktop entry is a Linux desktop's notion.
std::string not_here() { return "на Windows ярлыки лаунчера ставит установщик, а не сам лаунчер"; }

}  // namespace

Result<std::string, std::string> desktop_exec_value(const std::filesystem::path&) { return err(not_here()); }

Result<std::string, std::string> entry_for_program(const std::string&, const std::filesystem::path&) {
  return err(not_here());
}

Result<std::vector<std::filesystem::path>, std::string> install_desktop_entry(const std::filesystem::path&,
                                                                              const std::filesystem::path&) {
  return err(not_here());
}

Result<std::vector<std::filesystem::path>, std::string> remove_desktop_entry(const std::filesystem::path&) {
  return err(not_here());
}

Result<std::filesystem::path, std::string> tree_of_running_program() { return err(not_here()); }

}  // namespace velmora::platform
