#pragma once

#include <string_view>

#include "core/command.h"
#include "platform/shell.h"

namespace velmora {

inline constexpr std::string_view kMapWindowLabel = "site-map";

// Runs in every document of the map window before the site's scripts: hides the site's own chrome (loader, menus,
// footer) so only the map remains, on the launcher's night colour. Leaves no global names behind.
extern const char* const kMapWindowScript;

enum class MapNavigation { allow, systemBrowser, cancel };

// What the map window does with a navigation: the site's own pages stay in it, other web addresses go to the
// system browser, everything else is refused. The site is https in the product; the substitute site of the demo
// and the tests is plain http on loopback, and then that scheme is the site's.
MapNavigation map_navigation(std::string_view url, std::string_view siteOrigin);

// Raises the map window when it exists, else opens it on the site's full map page. Errors are `site_window`.
Result<void> open_map(platform::Shell& shell, const std::string& siteOrigin);

Answer open_map_command(CommandContext& context);

}  // namespace velmora
