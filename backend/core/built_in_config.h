#pragma once

#include <string_view>

namespace velmora {

// Texts compiled in from config/ at build time.
std::string_view built_in_servers_text();
std::string_view built_in_deployment_text();

}  // namespace velmora
