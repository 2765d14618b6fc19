#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "platform/shell.h"

namespace velmora::platform {

// Builds a second window for an outside page: its own content manager with no command handler (so the page has
// no bridge), the caller's document-start script and navigation decision. `destroyed` runs when it closes.
// Main thread only.
GtkWindow* create_outside_window(WebKitWebContext* context, const OutsideWindow& wanted, bool automation,
                                 std::function<void()> destroyed);

WebKitWebView* outside_window_view(GtkWindow* window);

}  // namespace velmora::platform
