#include <cstddef>
#include <cstdint>
#include <string_view>

#include "site/update_manifest.h"

// Any bytes as the update manifest: a clean refusal or a manifest whose version parsed as semver.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto manifest = velmora::parse_update_manifest({reinterpret_cast<const char*>(data), size}, velmora::kUpdatePlatform);
  if (manifest && !velmora::parse_semantic_version(manifest->version)) __builtin_trap();
  if (manifest && velmora::compare_versions(manifest->semantic, manifest->semantic) != 0) __builtin_trap();
  return 0;
}
