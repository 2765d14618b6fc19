#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/catalog.h"

namespace velmora {

// Values of the community's deployment, built in and optionally overridden by the file VELMORA_DEPLOYMENT names.
struct Deployment {
  std::string siteOrigin;
  std::vector<ServerConfig> servers;
  std::string driveWebOrigin;
  std::string driveDownloadOrigin;
  std::string masterServerOrigin;
  std::string updatePublicKey;
  std::string modCatalogUrl;
  std::array<std::string, 2> launcherPageOrigins;

  std::string updateEndpoint() const { return siteOrigin + "/launcher/latest.json"; }
};

// The values built into the program.
Result<Deployment, std::string> built_in_deployment();

// Applies an override file's text; on failure `deployment` is left as it was and the text says why.
Result<void, std::string> apply_deployment_override(std::string_view text, Deployment& deployment);

// The texts of the fatal start-up failures: the caller prints them and stops.
Result<Deployment, std::string> load_deployment(const std::optional<std::filesystem::path>& overrideFile);

}  // namespace velmora
