#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A semantic version: MAJOR.MINOR.PATCH with an optional pre-release ("-rc.1") and build metadata ("+b7").
struct SemanticVersion {
  unsigned long long major = 0;
  unsigned long long minor = 0;
  unsigned long long patch = 0;
  std::vector<std::string> preRelease;  // dot-separated identifiers; empty for a release
  std::string build;                    // kept for display only: it never takes part in the order
};

// Nothing for a text that is not a semantic version (leading zeros, empty identifiers, a "v" prefix...).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// <0, 0 or >0 by precedence: numbers first, then a release above its pre-releases, pre-release identifiers compared
// one by one (numeric below alphanumeric, numbers by value, others by ASCII), a longer list above its own prefix.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace velmora
