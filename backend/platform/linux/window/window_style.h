#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velmora::platform {

// The page's night colour, shown before the page paints instead of a white flash.
inline constexpr const char* kNightColour = "#140b0d";

void paint_night_background(WebKitWebView* view);
void paint_night_background(GtkWindow* window);
void set_minimum_size(GtkWindow* window, int width, int height);

}  // namespace velmora::platform
