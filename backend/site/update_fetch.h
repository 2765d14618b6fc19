#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "core/app_state.h"
#include "platform/self_update.h"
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
  // A line under 1 Mbit/s still gets the package; a stall or a trickle is refused, and the bytes that did arrive
  // are kept for the next check to go on from.
  HttpLimits packageLimits{.body = MinimumPace(16 * 1024, std::chrono::seconds(30))};
  // Where the package is written while it arrives: beside the installed tree, on the same disk.
  std::filesystem::path downloadFolder;
};

// A package whose signature has verified against the source's key.
struct DownloadedUpdate {
  std::string version;
  Json description;
  platform::PackageFile package;
};

// Reads the manifest, and when it announces a newer version for this platform checks that the signature's trusted
// comment names that version and platform, downloads the package over https (plain http only to the manifest's own
// loopback host) and verifies its signature as the bytes arrive. Nothing when there is no newer version; the error
// is the text to report. The package is asked for from the end of `kept` when those bytes belong to the same
// signed package; a download that ends early leaves what it got in `kept`.
Result<std::optional<DownloadedUpdate>, std::string> fetch_update(const UpdateSource& source,
                                                                   std::optional<PartialUpdate>& kept);

}  // namespace velmora
