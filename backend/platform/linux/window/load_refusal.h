#pragma once

#include <webkit2/webkit2.h>

namespace velmora::platform {

// Nothing in any view of the launcher writes a file the player did not ask for: every download is cancelled
// before it chooses a destination. Covers every view of `context`.
void refuse_downloads(WebKitWebContext* context);

// Whether a frame's response may be shown where it was asked for: a type the view can show, not an attachment.
// Anything else would become a download.
bool shown_in_place(WebKitResponsePolicyDecision* decision);

}  // namespace velmora::platform
