#pragma once

#include <string_view>

namespace velmora {

// The launcher's version: shown in the page's brand, compared by the updater, sent in every request's User-Agent.
inline constexpr std::string_view kLauncherVersion = "0.2.2";
inline constexpr std::string_view kLauncherUserAgent = "VelmoraLauncher/0.2.2";
static_assert(kLauncherUserAgent.ends_with(kLauncherVersion));

}  // namespace velmora
