#pragma once

#include <string_view>

namespace velmora {

// Texts compiled in from config/ at build time.
std::string_view built_in_servers_text();
std::string_view built_in_deployment_text();
// False in builds that the system's package manager updates (the .deb): the launcher then never replaces itself.
bool built_in_self_update();

}  // namespace velmora
