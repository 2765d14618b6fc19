#pragma once

namespace velmora::platform {

// The script world that alone can post to the command handler; page scripts never run in it.
inline constexpr const char* kBridgeWorld = "velmora-bridge";
inline constexpr const char* kBridgeHandler = "velmora";

// Runs in the bridge world of the packaged page: relays requests from the page to the handler and answers back,
// both ways as DOM events carrying JSON text (a cross-origin frame cannot reach the top document's events).
extern const char* const kBridgeWorldScript;

// Runs in the packaged page's own world: the page interface `window.velmora` (invoke, listen, window calls,
// version, asset URLs, drag regions). "@ASSET_KEY@" in it stands for the asset route's key.
extern const char* const kPageInterfaceScript;

}  // namespace velmora::platform
