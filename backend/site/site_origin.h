#pragma once

#include "core/command.h"

namespace velmora {

// `site_origin` → the community site's origin: the page forms the site's addresses (article links, "Читать на
// сайте", images) from the same deployment value as the backend.
Answer site_origin_command(CommandContext& context);

}  // namespace velmora
