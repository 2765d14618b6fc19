#include "mods/mod_info.h"

#include <map>

#include "mods/unicode_text.h"

namespace velmora {

Json mod_info_json(const ModInfo& info) {
  return Json{{"modId", info.modId},
              {"name", info.name},
              {"version", info.version},
              {"side", info.side},
              {"requiredOnServer", info.requiredOnServer}};
}

std::string file_name_without_extension(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(fileName);
  return std::string(fileName.substr(0, dot));
}

ModInfo mod_info_from(const Json& object, std::string_view fileName) {
  std::map<std::string, const Json*, std::less<>> members;
  if (object.is_object()) {
    for (auto it = object.begin(); it != object.end(); ++it) members[unicode_lower(it.key())] = &it.value();
  }
  const auto text = [&](std::string_view key) -> const std::string* {
    auto found = members.find(key);
    return found != members.end() && found->second->is_string() ? &found->second->get_ref<const std::string&>()
                                                                : nullptr;
  };

  const std::string stem = file_name_without_extension(fileName);
  ModInfo info;
  const std::string* modId = text("modid");
  info.modId = modId ? *modId : unicode_lower(stem);
  const std::string* name = text("name");
  info.name = name ? *name : stem;
  const std::string* version = text("version");
  info.version = version ? *version : std::string();
  const std::string* side = text("side");
  info.side = side ? unicode_lower(*side) : std::string("universal");
  auto required = members.find(std::string_view("requiredonserver"));
  info.requiredOnServer = !(required != members.end() && required->second->is_boolean() &&
                            !required->second->get<bool>());
  return info;
}

}  // namespace velmora
