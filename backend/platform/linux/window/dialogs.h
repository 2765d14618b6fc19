#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/shell.h"

namespace velmora::platform {

// Opens the desktop's folder or file picker (portals included) over `parent` and calls `done` with the answer
// once the user closes it. Main thread only.
void pick_path(GtkWindow* parent, GtkFileChooserAction action, const std::string& title,
               const std::optional<FileFilter>& filter, std::function<void(PickedPath)> done);

}  // namespace velmora::platform
