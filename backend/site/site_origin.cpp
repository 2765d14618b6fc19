#include "site/site_origin.h"

namespace velmora {

Answer site_origin_command(CommandContext& context) { return Json(context.app.deployment.siteOrigin); }

}  // namespace velmora
