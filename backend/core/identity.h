#pragma once

#include <string_view>

#include "core/launcher_version.h"

namespace velmora {

// The launcher's version: shown in the page's brand, compared by the updater, sent in every request's User-Agent.
inline constexpr std::string_view kLauncherVersion = VELMORA_LAUNCHER_VERSION;
inline constexpr std::string_view kLauncherUserAgent = "VelmoraLauncher/" VELMORA_LAUNCHER_VERSION;
static_assert(kLauncherUserAgent.ends_with(kLauncherVersion));

}  // namespace velmora
