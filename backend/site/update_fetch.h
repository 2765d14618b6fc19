#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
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
  HttpLimits packageLimits{.connect = std::chrono::seconds(20), .read = std::chrono::seconds(30)};
  // The whole package download: after the first `packageGrace` it must keep up an average of at least
  // `packageMinBytesPerSecond` over the time since then, so even the largest package has an end (256 MiB: 34 min).
  std::chrono::milliseconds packageGrace{30'000};
  std::size_t packageMinBytesPerSecond = 128 * 1024;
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
// is the text to report.
Result<std::optional<DownloadedUpdate>, std::string> fetch_update(const UpdateSource& source);

}  // namespace velmora
