/*
 * Lets a frameless window be moved, maximized and closed from page areas the page reports as
 * rectangles. parse_drag_regions turns the bridge message into DragRegions. connect_drag_regions
 * attaches three view handlers that share one heap DragTarget: a press in a drag region is
 * remembered, motion past the drag threshold hands the move to the window manager, and a release
 * clears it. A double click there toggles maximize; a press in a close rectangle closes the window
 * while page_answers reports that the page does not answer.
 */
#include "platform/linux/window/drag_regions.h"

#include <algorithm>

#include "platform/linux/window/main_view_guard.h"

namespace velmora::platform {
namespace {

// Malformed items, anything but an array of exactly four numbers, are skipped, so
// [[0,0,100,30],[1,2]] yields one rect.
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
  // The caller's DragRegions, read at every press, so later updates to that object take effect
  // without reconnecting.
  const DragRegions* regions;
  // A press in a drag region that has not yet become a move: the move starts once the pointer has left the drag
  // threshold, so that the first press of a double click does not already hand the window to the window manager.
  bool pressed = false;
  double x = 0, y = 0, xRoot = 0, yRoot = 0;
};

gboolean on_button_press(GtkWidget* view, GdkEventButton* event, gpointer data) {
  auto* target = static_cast<DragTarget*>(data);
  // Checked before the drag test, so a close area inside a drag region still closes the window,
  // but only while the page does not answer.
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS &&
      target->regions->closes(event->x, event->y) && !page_answers(WEBKIT_WEB_VIEW(view))) {
    gtk_window_close(target->window);
    return TRUE;
  }
  if (event->button != GDK_BUTTON_PRIMARY || !target->regions->starts_drag(event->x, event->y)) return FALSE;
  // GTK sends a plain press before the double-press event; clearing pressed keeps that second
  // press from starting a move.
  if (event->type == GDK_2BUTTON_PRESS) {
    target->pressed = false;
    toggle_maximize(target->window);
  } else if (event->type == GDK_BUTTON_PRESS) {
    target->pressed = true;
    target->x = event->x;
    target->y = event->y;
    target->xRoot = event->x_root;
    target->yRoot = event->y_root;
  }
  return TRUE;
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* target = static_cast<DragTarget*>(data);
  if (!target->pressed) return FALSE;
  if ((event->state & GDK_BUTTON1_MASK) == 0) {
    target->pressed = false;
    return FALSE;
  }
  // Compares the press and the current pointer in widget coordinates, cut to int; the move starts
  // from the original press's root coordinates.
  if (gtk_drag_check_threshold(widget, static_cast<gint>(target->x), static_cast<gint>(target->y),
                               static_cast<gint>(event->x), static_cast<gint>(event->y))) {
    target->pressed = false;
    gtk_window_begin_move_drag(target->window, GDK_BUTTON_PRIMARY, static_cast<gint>(target->xRoot),
                               static_cast<gint>(target->yRoot), event->time);
  }
  return TRUE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* target = static_cast<DragTarget*>(data);
  // Only a release ending a pending press is consumed; any other release reaches the page.
  if (event->button != GDK_BUTTON_PRIMARY || !target->pressed) return FALSE;
  target->pressed = false;
  return TRUE;
}

}  // namespace

bool DragRegions::starts_drag(double x, double y) const {
  auto hit = [&](const Rect& r) { return r.contains(x, y); };
  // A point must lie in some drag rect and in no exclude rect, e.g. a button drawn on a title bar.
  return std::any_of(drag.begin(), drag.end(), hit) && std::none_of(exclude.begin(), exclude.end(), hit);
}

bool DragRegions::closes(double x, double y) const {
  return std::any_of(close.begin(), close.end(), [&](const Rect& r) { return r.contains(x, y); });
}

DragRegions parse_drag_regions(const Json& message) {
  if (!message.is_object()) return {};
  return {parse_rects(message.value("drag", Json())), parse_rects(message.value("exclude", Json())),
          parse_rects(message.value("close", Json()))};
}

void connect_drag_regions(GtkWindow* window, WebKitWebView* view, const DragRegions* regions) {
  auto* target = new DragTarget{window, regions};
  // Only this connection frees the shared DragTarget when it is torn down; the other two carry no
  // destroy notify, so it is freed once.
  g_signal_connect_data(view, "button-press-event", G_CALLBACK(on_button_press), target,
                        [](gpointer data, GClosure*) { delete static_cast<DragTarget*>(data); }, GConnectFlags{});
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), target);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), target);
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

}  // namespace velmora::platform
