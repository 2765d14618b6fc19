#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>

namespace velmora::platform {

// Before the window is first shown: fits the placement stored in `file` (or the configured size) to the monitors'
// work areas (window_placement.h), and from then on follows the window's size, position and maximised state, which
// are written to `file` when the window is destroyed. Without a file the window is only fitted. Main thread only.
void place_main_window(GtkWindow* window, const std::optional<std::filesystem::path>& file);

}  // namespace velmora::platform
