#include "site/map_window.h"

#include "site/web_address.h"

namespace velmora {

const char* const kMapWindowScript = R"JS((() => {
  const style = document.createElement("style");
  style.textContent =
    "#vl-page-loader, #home-play-modal, nav.navbar-top-new, .color-overlay, .language-dropdown, .logo-ds-flex, " +
    ".coldfire-navbar-menu, .top-container, .footer-spacer, .footer { display: none !important; }\n" +
    "html, body { background: #140b0d !important; }\n" +
    "body { margin-top: 0 !important; padding-top: 16px !important; }";
  (document.head || document.documentElement).appendChild(style);
})();
)JS";

MapNavigation map_navigation(std::string_view url, std::string_view siteOrigin) {
  const auto target = parse_web_address(url);
  if (target && (target->scheme == "blob" || target->scheme == "data" || target->scheme == "about")) {
    return MapNavigation::allow;
  }
  const auto site = parse_web_address(siteOrigin);
  if (target && site && target->host == site->host &&
      (target->scheme == "https" || (site->scheme == "http" && target->scheme == "http"))) {
    return MapNavigation::allow;
  }
  if (url.starts_with("https://") || url.starts_with("http://")) return MapNavigation::systemBrowser;
  return MapNavigation::cancel;
}

Result<void> open_map(platform::Shell& shell, const std::string& siteOrigin) {
  if (shell.has_window(kMapWindowLabel)) {
    (void)shell.restore_window(kMapWindowLabel);
    if (auto focused = shell.focus_window(kMapWindowLabel); !focused) {
      return CommandError{"site_window", std::move(focused).error()};
    }
    return {};
  }
  const std::string url = siteOrigin + "/map";
  const auto address = parse_web_address(url);
  if (!address || address->host.empty()) return CommandError{"site_window", "Неверный адрес карты"};

  platform::OutsideWindow window{
      .label = std::string(kMapWindowLabel),
      .url = url,
      .title = "Velmora: карта",
      .width = 1240,
      .height = 820,
      .minWidth = 800,
      .minHeight = 600,
      .documentStartScript = kMapWindowScript,
      .decideNavigation = [siteOrigin](const std::string& target) {
        switch (map_navigation(target, siteOrigin)) {
          case MapNavigation::allow:
            return platform::NavigationChoice::allow;
          case MapNavigation::systemBrowser:
            return platform::NavigationChoice::handToBrowser;
          case MapNavigation::cancel:
            return platform::NavigationChoice::cancel;
        }
        return platform::NavigationChoice::cancel;
      }};
  if (auto opened = shell.open_outside_window(window); !opened) {
    return CommandError{"site_window", std::move(opened).error()};
  }
  return {};
}

Answer open_map_command(CommandContext& context) {
  if (auto opened = open_map(context.shell, context.app.deployment.siteOrigin); !opened) {
    return std::move(opened).error();
  }
  return Json(nullptr);
}

}  // namespace velmora
