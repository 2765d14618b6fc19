#include "platform/linux/window/window_style.h"

#include <string>

namespace velmora::platform {

void paint_night_background(WebKitWebView* view) {
  GdkRGBA night;
  gdk_rgba_parse(&night, kNightColour);
  webkit_web_view_set_background_color(view, &night);
}

void paint_night_background(GtkWindow* window) {
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = std::string("window { background-color: ") + kNightColour + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void set_minimum_size(GtkWindow* window, int width, int height) {
  if (width <= 0 || height <= 0) return;
  GdkGeometry hints{};
  hints.min_width = width;
  hints.min_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

}  // namespace velmora::platform
