#include "site/map_embed.h"

#include <algorithm>

#include "base/text.h"

namespace velmora {

bool frame_ancestors_name(std::string_view policy, std::span<const std::string> launcherOrigins) {
  const std::string text = utf8_lossy(policy);
  std::string_view rest = text;
  for (;;) {
    const auto end = rest.find(';');
    const auto tokens = split_at_white_space(rest.substr(0, end));
    if (!tokens.empty() && tokens.front() == "frame-ancestors") {
      for (auto token = tokens.begin() + 1; token != tokens.end(); ++token) {
        if (std::find(launcherOrigins.begin(), launcherOrigins.end(), *token) != launcherOrigins.end()) return true;
      }
    }
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
}

Result<Json> map_embed_url(const SiteClient& site, std::span<const std::string> launcherOrigins) {
  auto response = site_request(site, kMapEmbedPath);
  if (!response) return CommandError{"site_unavailable", std::move(response).error()};
  const auto policy = response->header("Content-Security-Policy");
  if (policy && frame_ancestors_name(*policy, launcherOrigins)) return Json(site.origin + std::string(kMapEmbedPath));
  return Json(nullptr);
}

Answer map_embed_url_command(CommandContext& context) {
  const SiteClient site{context.app.deployment.siteOrigin};
  const auto& origins = context.app.deployment.launcherPageOrigins;
  try {
    return context.pools.blocking.run_and_wait([&] { return map_embed_url(site, origins); });
  } catch (const std::exception& breakdown) {
    return CommandError{"site_unavailable", breakdown.what()};
  }
}

}  // namespace velmora
