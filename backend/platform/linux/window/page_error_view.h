#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace velmora::platform {

// Takes the view out of the window and shows a plain native notice in its place, with "Попробовать снова"
// (focused: Enter presses it) and "Закрыть". Native, so that it shows even when no web process can run.
// "try again" puts the view back and calls `retry`; "close" closes the window. Nothing happens if it is shown.
void show_page_error(GtkWindow* window, WebKitWebView* view, std::function<void()> retry);

}  // namespace velmora::platform
