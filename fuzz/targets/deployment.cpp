#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/deployment.h"

// Any bytes as the deployment override: accepted or refused, never a crash; a refusal changes nothing, and every
// origin accepted is https or plain http.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const velmora::Deployment builtIn = velmora::built_in_deployment().value();
  velmora::Deployment deployment = builtIn;
  const auto applied = velmora::apply_deployment_override({reinterpret_cast<const char*>(data), size}, deployment);
  if (!applied) {
    if (deployment.siteOrigin != builtIn.siteOrigin || deployment.servers.size() != builtIn.servers.size()) {
      __builtin_trap();
    }
    return 0;
  }
  for (const std::string* origin : {&deployment.siteOrigin, &deployment.driveWebOrigin,
                                    &deployment.driveDownloadOrigin, &deployment.masterServerOrigin}) {
    if (!origin->starts_with("https://") && !origin->starts_with("http://")) __builtin_trap();
  }
  return 0;
}
