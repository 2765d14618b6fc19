#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "base/json.h"

namespace velmora::platform {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// Where a button press moves the window: inside a drag rectangle and outside every excluded one (the buttons
// and links that sit on the title bar), in the view's logical pixels.
struct DragRegions {
  std::vector<Rect> drag;
  std::vector<Rect> exclude;
  std::vector<Rect> close;  // the window's close button

  bool starts_drag(double x, double y) const;
  bool closes(double x, double y) const;
};

// The rectangles as the page reports them: {"drag": [[x, y, w, h], …], "exclude": […], "close": […]}; anything
// else is none.
DragRegions parse_drag_regions(const Json& message);

// Decides on the button press itself, before WebKit sees it: a move started after a round trip through the page
// leaves the window stuck to the pointer. The move starts once the pointer has moved past the drag threshold with
// the button held; a double click toggles maximise. A press on the close button closes the window when the page
// does not answer (a hung page would never). `regions` must outlive the view.
void connect_drag_regions(GtkWindow* window, WebKitWebView* view, const DragRegions* regions);

void toggle_maximize(GtkWindow* window);

}  // namespace velmora::platform
