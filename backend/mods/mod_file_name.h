#pragma once

#include <string_view>

namespace velmora {

// Whether `name` may be installed or removed as a mod file: a bare ".zip" file name that cannot leave its folder.
// Guards every place where a name from outside (an archive's directory, a Drive listing, a state file, the page)
// becomes a path.
bool is_mod_file_name(std::string_view name);

}  // namespace velmora
