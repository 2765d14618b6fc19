#include "mods/player_only_rule.h"

#include <fmt/format.h>

namespace velmora {

Result<void, std::string> check_player_only(const ModInfo& info) {
  if (info.side == "server") {
    return err(fmt::format("{} работает только на сервере, у игрока он не нужен", info.name));
  }
  if (info.side == "universal" && info.requiredOnServer) {
    return err(fmt::format("{} должен стоять и на сервере, отдельно у игрока он работать не будет", info.name));
  }
  return {};
}

}  // namespace velmora
