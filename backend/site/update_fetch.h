#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "site/http_client.h"

namespace velmora {

// Where updates come from and what they are checked against; the product's limits are the defaults.
struct UpdateSource {
  std::string endpoint;        // the manifest's address
  std::string publicKey;       // base64 of the minisign public key file
  std::string runningVersion;  // only a newer version is taken
  std::size_t manifestCap = 64 * 1024;
  std::size_t packageCap = 256 * 1024 * 1024;
  std::chrono::milliseconds manifestLimit{8000};
  HttpLimits packageLimits{.connect = std::chrono::seconds(20), .read = std::chrono::seconds(30)};
};

// A package whose signature has verified against the source's key.
struct DownloadedUpdate {
  std::string version;
  Json description;
  std::string package;
};

// Reads the manifest, and when it announces a newer version for this platform downloads the package and verifies
// its signature. Nothing when there is no newer version; the error is the text to report.
Result<std::optional<DownloadedUpdate>, std::string> fetch_update(const UpdateSource& source);

}  // namespace velmora
