// Build step: refuses an optional mod archive that the launcher could not offer as a player's own mod.
#include <cstdio>

#include "mods/mod_inspection.h"
#include "mods/optional_mod.h"
#include "mods/player_only_rule.h"
#include "mods/user_mods_id.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
    return 2;
  }
  auto info = velmora::inspect_mod(argv[1]);
  if (!info) {
    std::fprintf(stderr, "%s: %s\n", argv[1], info.error().c_str());
    return 1;
  }
  if (auto accepted = velmora::check_player_only(*info); !accepted) {
    std::fprintf(stderr, "%s: %s\n", argv[1], accepted.error().c_str());
    return 1;
  }
  if (!velmora::same_mod_id(info->modId, velmora::kOptionalModId)) {
    std::fprintf(stderr, "%s: the mod id is %s, the launcher's catalog expects %s\n", argv[1], info->modId.c_str(),
                 velmora::kOptionalModId.data());
    return 1;
  }
  return 0;
}
