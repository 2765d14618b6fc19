#include "platform/linux/window/navigation_rules.h"

namespace velmora::platform {

bool frame_may_load(const std::string& url, const std::string& siteOrigin) {
  if (url == "about:blank" || url == "about:srcdoc") return true;
  return !siteOrigin.empty() && (url == siteOrigin || url.rfind(siteOrigin + "/", 0) == 0);
}

}  // namespace velmora::platform
