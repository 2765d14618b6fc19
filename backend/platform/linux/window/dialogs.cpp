/*
 * Shows the desktop's file chooser and hands its one result to a callback. pick_path
 * heap-allocates a PendingPick holding the callback and passes it as signal data. on_response
 * builds the answer, calls the callback, then deletes the PendingPick and releases the dialog. Any
 * response other than accept gives an empty optional; an accepted file with no local path gives an
 * error.
 */
#include "platform/linux/window/dialogs.h"

namespace velmora::platform {
namespace {

struct PendingPick {
  std::function<void(PickedPath)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingPick*>(data);
  PickedPath answer = std::optional<std::filesystem::path>();
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* chosen = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    char* path = chosen ? g_file_get_path(chosen) : nullptr;
    if (path) {
      answer = std::optional<std::filesystem::path>(std::filesystem::path(path));
    } else {
      answer = err(std::string("выбранное место не на этом компьютере"));
    }
    g_free(path);
    if (chosen) g_object_unref(chosen);
  }
  pending->done(std::move(answer));
  delete pending;
  // Releases the reference taken by gtk_file_chooser_native_new in pick_path.
  g_object_unref(dialog);
}

}  // namespace

void pick_path(GtkWindow* parent, GtkFileChooserAction action, const std::string& title,
               const std::optional<FileFilter>& filter, std::function<void(PickedPath)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (filter) {
    GtkFileFilter* files = gtk_file_filter_new();
    gtk_file_filter_set_name(files, filter->name.c_str());
    for (const auto& pattern : filter->patterns) gtk_file_filter_add_pattern(files, pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), files);  // takes the filter
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new PendingPick{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace velmora::platform
