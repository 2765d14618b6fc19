#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/command.h"
#include "site/site_client.h"

namespace velmora {

inline constexpr std::string_view kMapEmbedPath = "/map?embed=launcher";

// True when a "frame-ancestors" directive of the policy (the name in exactly that case) lists one of the launcher's
// page origins as a literal token, compared byte for byte. Source expressions such as * or 'self' count for nothing.
bool frame_ancestors_name(std::string_view policy, std::span<const std::string> launcherOrigins);

// The embed URL when the site's map page may be framed by the launcher's page, else null. The body is not read.
Result<Json> map_embed_url(const SiteClient& site, std::span<const std::string> launcherOrigins);

Answer map_embed_url_command(CommandContext& context);

}  // namespace velmora
