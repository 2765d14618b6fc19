#include "platform/linux/window/placement.h"

#include <gdk/gdkx.h>

#include <vector>

#include "platform/atomic_write.h"
#include "platform/file_bytes.h"
#include "platform/linux/window/window_style.h"
#include "platform/window_placement.h"

namespace velmora::platform {
namespace {

constexpr std::size_t kPlacementFileLimit = 4096;

struct Tracked {
  std::filesystem::path file;
  WindowPlacement placement;
  bool hasPosition = false;  // only X11 tells a window where it is
  bool iconified = false;
};

std::vector<ScreenRect> work_areas(GdkDisplay* display, std::size_t& primary) {
  std::vector<ScreenRect> areas;
  primary = 0;
  if (!display) return areas;
  GdkMonitor* primaryMonitor = gdk_display_get_primary_monitor(display);
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    if (monitor == primaryMonitor) primary = areas.size();
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    areas.push_back({area.x, area.y, area.width, area.height});
  }
  return areas;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* tracked = static_cast<Tracked*>(data);
  // A maximised or minimised window's size is the desktop's; the size to come back to is the one before.
  if (tracked->placement.maximized || tracked->iconified) return FALSE;
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_get_size(window, &tracked->placement.width, &tracked->placement.height);
  if (tracked->hasPosition) {
    ScreenPoint position;
    gtk_window_get_position(window, &position.x, &position.y);
    tracked->placement.position = position;
  }
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* tracked = static_cast<Tracked*>(data);
  tracked->placement.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  tracked->iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  const auto* tracked = static_cast<const Tracked*>(data);
  // Losing the placement only costs the configured size at the next start: a failed write is not reported.
  (void)write_file_atomically(tracked->file, window_placement_json(tracked->placement), FileKind::privateFile);
}

}  // namespace

void place_main_window(GtkWindow* window, const std::optional<std::filesystem::path>& file) {
  std::optional<WindowPlacement> stored;
  if (file) {
    if (auto text = read_file_bytes(*file, kPlacementFileLimit)) stored = parse_window_placement(*text);
  }
  GdkDisplay* display = gdk_display_get_default();
  const bool hasPosition = display && GDK_IS_X11_DISPLAY(display);
  if (stored && !hasPosition) stored->position.reset();
  std::size_t primary = 0;
  const std::vector<ScreenRect> areas = work_areas(display, primary);
  const FittedWindow fitted = fit_window(stored, areas, primary);

  set_minimum_size(window, fitted.minWidth, fitted.minHeight);
  gtk_window_set_default_size(window, fitted.width, fitted.height);
  if (fitted.position && hasPosition) gtk_window_move(window, fitted.position->x, fitted.position->y);
  if (fitted.maximized) gtk_window_maximize(window);
  if (!file) return;

  auto* tracked = new Tracked{*file, {fitted.width, fitted.height, fitted.position, fitted.maximized}, hasPosition, false};
  g_object_set_data_full(G_OBJECT(window), "velmora-placement", tracked,
                         [](gpointer data) { delete static_cast<Tracked*>(data); });
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), tracked);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), tracked);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), tracked);
}

}  // namespace velmora::platform
