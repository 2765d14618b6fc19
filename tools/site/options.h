#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace site {

// How one run of the substitute site is set up; every value has a default that suits the demo.
struct Options {
  int port = 0;  // 0: any free port
  int probePort = 0;
  std::optional<std::filesystem::path> deploymentOut;
  std::filesystem::path contentFolder;
  std::filesystem::path catalogFile;
  std::optional<std::filesystem::path> updateManifest;
  // The map page's framing policy; empty: no policy header at all.
  std::string mapPolicy = "frame-ancestors 'self' velmora://app velmora://localhost";
  std::string modsPassword = "ключ от ворот";
  int passwordAttempts = 5;
  int passwordLockSeconds = 600;
  std::size_t masterListBytes = 3 * 1024 * 1024;
  std::size_t modPadding = 0;
  std::string probeMode = "answer";  // answer, silent or close
  std::vector<std::string> faults;   // JSON texts, applied from the start
  // Serve https with this certificate chain and key (PEM) instead of plain http; both or neither.
  std::optional<std::filesystem::path> tlsCertificate;
  std::optional<std::filesystem::path> tlsKey;
};

// Parses the command line; a wrong option is a text for the standard error stream.
std::optional<std::string> parse_options(const std::vector<std::string>& arguments, Options& options);

extern const char* const kUsage;

}  // namespace site
