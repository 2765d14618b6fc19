#include "platform/linux/window/page_error_view.h"

namespace velmora::platform {
namespace {

constexpr const char* kErrorKey = "velmora-page-error";

struct PageError {
  GtkWindow* window;
  WebKitWebView* view;
  GtkWidget* notice;
  std::function<void()> retry;
};

void style_notice_once() {
  static bool styled = false;
  if (styled) return;
  styled = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css,
                                  ".velmora-error-title { color: #ece2d6; font-size: 20px; font-weight: bold; }"
                                  ".velmora-error-text { color: #a9978f; }",
                                  -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

GtkWidget* label(const char* text, const char* styleClass) {
  GtkWidget* widget = gtk_label_new(text);
  gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
  gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), styleClass);
  return widget;
}

void on_try_again(GtkButton*, gpointer data) {
  auto* error = static_cast<PageError*>(data);
  GtkWindow* window = error->window;
  WebKitWebView* view = error->view;
  auto retry = error->retry;
  g_object_set_data(G_OBJECT(window), kErrorKey, nullptr);
  gtk_widget_destroy(error->notice);  // frees `error`
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_object_unref(view);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  retry();
}

}  // namespace

void show_page_error(GtkWindow* window, WebKitWebView* view, std::function<void()> retry) {
  if (g_object_get_data(G_OBJECT(window), kErrorKey)) return;
  style_notice_once();
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(view));

  GtkWidget* notice = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
  gtk_style_context_add_class(gtk_widget_get_style_context(notice), "velmora-error");
  gtk_widget_set_halign(notice, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(notice, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(notice), label("Лаунчер не смог показать свою страницу", "velmora-error-title"), FALSE,
                     FALSE, 0);
  gtk_box_pack_start(GTK_BOX(notice),
                     label("Страница несколько раз подряд завершилась с ошибкой.", "velmora-error-text"), FALSE,
                     FALSE, 0);
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
  GtkWidget* close = gtk_button_new_with_label("Закрыть");
  GtkWidget* tryAgain = gtk_button_new_with_label("Попробовать снова");
  gtk_box_pack_start(GTK_BOX(buttons), close, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons), tryAgain, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(notice), buttons, FALSE, FALSE, 8);

  auto* error = new PageError{window, view, notice, std::move(retry)};
  g_object_set_data_full(G_OBJECT(notice), kErrorKey, error, [](gpointer data) { delete static_cast<PageError*>(data); });
  g_object_set_data(G_OBJECT(window), kErrorKey, notice);
  g_signal_connect(tryAgain, "clicked", G_CALLBACK(on_try_again), error);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_window_close), window);

  gtk_container_add(GTK_CONTAINER(window), notice);
  gtk_widget_show_all(notice);
  gtk_widget_set_can_default(tryAgain, TRUE);
  gtk_window_set_default(window, tryAgain);
  gtk_widget_grab_focus(tryAgain);
}

}  // namespace velmora::platform
