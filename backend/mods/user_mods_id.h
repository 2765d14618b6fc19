#pragma once

#include <string_view>

namespace velmora {

// Whether two mod ids name the same mod: ASCII letters compared without case, every other byte exactly.
bool same_mod_id(std::string_view a, std::string_view b);

}  // namespace velmora
