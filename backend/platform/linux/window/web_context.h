#pragma once

#include <webkit2/webkit2.h>

namespace velmora::platform {

// The one engine context of every launcher view: nothing of the pages kept on disk, no download, and a memory
// limit per page process (page_memory_limit.h) past which the engine ends the process. Main thread only.
WebKitWebContext* create_web_context();

// The limit the context was given, in MiB.
unsigned page_memory_limit();

// What every view turns off, the launcher's as much as the site's: connections and name look-ups made ahead of a
// navigation or on a page's hint, so that a navigation the launcher cancels contacts nothing.
void refuse_speculative_connections(WebKitWebView* view);

}  // namespace velmora::platform
