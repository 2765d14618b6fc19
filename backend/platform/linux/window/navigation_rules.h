#pragma once

#include <string>

namespace velmora::platform {

// What a frame inside the packaged page may load: the community site's own pages and blank documents, nothing
// else (no other scheme, no launcher address).
bool frame_may_load(const std::string& url, const std::string& siteOrigin);

}  // namespace velmora::platform
