#pragma once

#include <string>
#include <string_view>

#include "base/json.h"

namespace velmora {

// What a mod says about itself in its modinfo.json, with the fall-backs filled in.
struct ModInfo {
  std::string modId;
  std::string name;
  std::string version;
  std::string side;  // lower case
  bool requiredOnServer = true;

  bool operator==(const ModInfo&) const = default;
};

// {"modId","name","version","side","requiredOnServer"} in that order.
Json mod_info_json(const ModInfo& info);

// The last path component without its last dot and what follows; a name whose only dot is its first character
// stays whole.
std::string file_name_without_extension(std::string_view fileName);

// The record from the top-level object of modinfo.json. Keys match without letter case (the later of two keys
// that differ only in case wins); a value of the wrong type counts as absent. `fileName` gives the fall-backs.
ModInfo mod_info_from(const Json& object, std::string_view fileName);

}  // namespace velmora
