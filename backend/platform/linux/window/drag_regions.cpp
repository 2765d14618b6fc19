#include "platform/linux/window/drag_regions.h"

#include <algorithm>

namespace velmora::platform {
namespace {

std::vector<Rect> parse_rects(const Json& list) {
  std::vector<Rect> rects;
  if (!list.is_array()) return rects;
  for (const Json& item : list) {
    if (!item.is_array() || item.size() != 4 ||
        !std::all_of(item.begin(), item.end(), [](const Json& n) { return n.is_number(); })) {
      continue;
    }
    rects.push_back({item[0].get<double>(), item[1].get<double>(), item[2].get<double>(), item[3].get<double>()});
  }
  return rects;
}

struct DragTarget {
  GtkWindow* window;
  const DragRegions* regions;
};

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  const auto* target = static_cast<const DragTarget*>(data);
  if (event->button != GDK_BUTTON_PRIMARY || !target->regions->starts_drag(event->x, event->y)) return FALSE;
  if (event->type == GDK_2BUTTON_PRESS) {
    toggle_maximize(target->window);
  } else if (event->type == GDK_BUTTON_PRESS) {
    gtk_window_begin_move_drag(target->window, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
  }
  return TRUE;
}

}  // namespace

bool DragRegions::starts_drag(double x, double y) const {
  auto hit = [&](const Rect& r) { return r.contains(x, y); };
  return std::any_of(drag.begin(), drag.end(), hit) && std::none_of(exclude.begin(), exclude.end(), hit);
}

DragRegions parse_drag_regions(const Json& message) {
  if (!message.is_object()) return {};
  return {parse_rects(message.value("drag", Json())), parse_rects(message.value("exclude", Json()))};
}

void connect_drag_regions(GtkWindow* window, WebKitWebView* view, const DragRegions* regions) {
  g_signal_connect_data(view, "button-press-event", G_CALLBACK(on_button_press), new DragTarget{window, regions},
                        [](gpointer data, GClosure*) { delete static_cast<DragTarget*>(data); }, GConnectFlags{});
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

}  // namespace velmora::platform
