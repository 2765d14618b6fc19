#include "app/desktop_entry_mode.h"

#include <ostream>

#include "base/text.h"
#include "platform/desktop_entry.h"
#include "platform/known_folders.h"

namespace velmora {

int run_desktop_entry(bool install, std::ostream& out, std::ostream& errors) {
  const auto dataHome = platform::read_known_folders().localAppData;
  if (!dataHome) {
    errors << "не найдена папка данных пользователя (XDG_DATA_HOME)\n";
    return 1;
  }
  auto files = [&]() -> Result<std::vector<std::filesystem::path>, std::string> {
    if (!install) return platform::remove_desktop_entry(*dataHome);
    auto tree = platform::tree_of_running_program();
    if (!tree) return err(std::move(tree).error());
    return platform::install_desktop_entry(*tree, *dataHome);
  }();
  if (!files) {
    errors << files.error() << '\n';
    return 1;
  }
  for (const auto& file : *files) out << path_text(file) << '\n';
  return 0;
}

}  // namespace velmora
