#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::platform {

inline constexpr const char* kPageScheme = "velmora";
// The packaged pages live at velmora://app/…; files of the asset route at
// velmora://asset/<key>/<percent-encoded path>.
inline constexpr const char* kPageOrigin = "velmora://app";
inline constexpr const char* kAssetOrigin = "velmora://asset";
inline constexpr const char* kIndexUrl = "velmora://app/index.html";

struct PageRoutes {
  std::filesystem::path pagesRoot;
  std::vector<std::filesystem::path> assetFolders;
  std::string contentSecurityPolicy;
  WebKitWebView* mainView = nullptr;  // the only view the scheme answers
  // A random key made at start and handed to the packaged page alone. The engine tells the scheme nothing about
  // which frame asks, so this is what keeps a frame of the site from probing the player's pictures.
  std::string assetKey;
};

// 32 hexadecimal digits from the system's random source.
std::string random_asset_key();

// The page's policy: its own origin for everything, images also from data:, https: and the asset route, frames
// from the community site only, no network connections at all (commands go through the bridge).
std::string page_content_security_policy(const std::string& siteOrigin);

// `routes` must outlive the context.
void register_page_scheme(WebKitWebContext* context, PageRoutes* routes);

}  // namespace velmora::platform
