#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "site/semver.h"

namespace velmora {

// The platform entry the Linux launcher reads from the manifest's `platforms`.
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";

// The newest launcher as the manifest announces it for one platform.
struct UpdateManifest {
  std::string version;
  SemanticVersion semantic;
  Json description;  // `version`, `notes`, `pub_date` as given
  // The package for the platform: its address and the base64 of its minisign signature file. A manifest may leave
  // a platform out (nothing to install there), which matters only when its version is newer.
  struct Package {
    std::string url;
    std::string signature;
  };
  std::optional<Package> package;
};

// Reads the manifest's JSON text; the error names what is missing or malformed.
Result<UpdateManifest, std::string> parse_update_manifest(std::string_view text, std::string_view platform);

}  // namespace velmora
