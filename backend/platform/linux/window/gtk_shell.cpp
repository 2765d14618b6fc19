#include "platform/linux/window/gtk_shell.h"

#include <future>
#include <vector>

#include "platform/linux/window/automation.h"
#include "platform/linux/window/dialogs.h"
#include "platform/linux/window/main_thread.h"
#include "platform/linux/window/opener.h"
#include "platform/linux/window/outside_window.h"
#include "platform/linux/window/web_context.h"

namespace velmora::platform {

GtkShell::GtkShell(WindowConfig config) : config_(std::move(config)) {
  context_ = create_web_context();

  routes_ = {config_.pagesFolder, config_.assetFolders, page_content_security_policy(config_.siteOrigin), nullptr,
             random_asset_key()};
  register_page_scheme(context_, &routes_);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  bridge_ = std::make_unique<Bridge>(
      content, PageRequests{[this](std::string_view call) { page_window_call(call); },
                            [this](DragRegions regions) { dragRegions_ = std::move(regions); }, config_.version,
                            routes_.assetKey});
  main_ = create_main_window(context_, content, config_);
  g_object_unref(content);
  routes_.mainView = main_.view;
  connect_drag_regions(main_.window, main_.view, &dragRegions_);
  windows_.emplace(kMainLabel, main_.window);
  g_signal_connect_swapped(main_.window, "destroy",
                           G_CALLBACK(+[](GtkShell* self) { self->main_window_destroyed(); }), this);

  if (config_.automation) {
    automationContexts_ = [this] { return automation_browsing_context(); };
    allow_automation(context_, config_.version, &automationContexts_);
  }
}

void GtkShell::run(CommandDispatch dispatch) {
  bridge_->set_dispatch(std::move(dispatch));
  load_main_page(main_);
  gtk_main();
}

// Closing the main window ends the program, and with it every other window it opened.
void GtkShell::main_window_destroyed() {
  windows_.erase(kMainLabel);
  routes_.mainView = nullptr;
  main_ = {};
  std::vector<GtkWindow*> others;
  for (const auto& [label, window] : windows_) others.push_back(window);
  for (GtkWindow* window : others) gtk_widget_destroy(GTK_WIDGET(window));
  gtk_main_quit();
}

void GtkShell::page_window_call(std::string_view call) {
  if (!main_.window) return;
  if (call == "minimize") {
    gtk_window_iconify(main_.window);
  } else if (call == "toggleMaximize") {
    toggle_maximize(main_.window);
  } else if (call == "close") {
    gtk_window_close(main_.window);
  }
}

void GtkShell::emit(std::string_view event, const Json& payload) {
  post_to_main([this, event = std::string(event), payload] {
    if (main_.view) Bridge::emit(main_.view, event, payload);
  });
}

void GtkShell::minimize_main_window() {
  post_to_main([this] {
    if (main_.window) gtk_window_iconify(main_.window);
  });
}

void GtkShell::restore_main_window() {
  post_to_main([this] {
    if (!main_.window) return;
    // Only a minimised window comes back; one the player kept open is neither raised nor focused.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(main_.window));
    if (!surface || !(gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED)) return;
    gtk_window_deiconify(main_.window);
    gtk_window_present(main_.window);
  });
}

PickedPath GtkShell::pick(GtkFileChooserAction action, std::string_view title, std::optional<FileFilter> filter) {
  // The dialog answers on the main loop, so waiting for it there would never end.
  if (on_main_thread()) return err(std::string("окно выбора нельзя открыть из потока окна"));
  auto answer = std::make_shared<std::promise<PickedPath>>();
  auto answered = answer->get_future();
  post_to_main([this, action, title = std::string(title), filter = std::move(filter), answer] {
    if (!main_.window) {
      answer->set_value(std::optional<std::filesystem::path>());
      return;
    }
    pick_path(main_.window, action, title, filter, [answer](PickedPath path) { answer->set_value(std::move(path)); });
  });
  return answered.get();
}

PickedPath GtkShell::pick_folder(std::string_view title) {
  return pick(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, std::nullopt);
}

PickedPath GtkShell::pick_file(std::string_view title, const FileFilter& filter) {
  return pick(GTK_FILE_CHOOSER_ACTION_OPEN, title, filter);
}

GtkWindow* GtkShell::find_window(std::string_view label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

Result<void, std::string> GtkShell::open_window_now(const OutsideWindow& wanted) {
  if (!main_.window) return err(std::string("окно лаунчера уже закрыто"));
  if (find_window(wanted.label)) return err("окно " + wanted.label + " уже открыто");
  GtkWindow* window = create_outside_window(context_, wanted, config_.automation,
                                            [this, label = wanted.label] { windows_.erase(label); });
  windows_.emplace(wanted.label, window);
  return {};
}

Result<void, std::string> GtkShell::open_outside_window(const OutsideWindow& window) {
  return run_on_main([&] { return open_window_now(window); });
}

bool GtkShell::has_window(std::string_view label) {
  return run_on_main([&] { return find_window(label) != nullptr; });
}

Result<void, std::string> GtkShell::restore_window(std::string_view label) {
  return run_on_main([&]() -> Result<void, std::string> {
    GtkWindow* window = find_window(label);
    if (!window) return err("окна " + std::string(label) + " нет");
    gtk_window_deiconify(window);
    return {};
  });
}

Result<void, std::string> GtkShell::focus_window(std::string_view label) {
  return run_on_main([&]() -> Result<void, std::string> {
    GtkWindow* window = find_window(label);
    if (!window) return err("окна " + std::string(label) + " нет");
    gtk_window_present(window);
    return {};
  });
}

Result<void, std::string> GtkShell::open(std::string_view target) {
  return run_on_main([&] { return open_with_desktop(target); });
}

// The driver's first browsing context is the launcher's own view; any further one is a second window built
// exactly like the map window, so tests see what an outside page there can reach.
WebKitWebView* GtkShell::automation_browsing_context() {
  if (automationWindows_++ == 0 && main_.view) return main_.view;
  OutsideWindow wanted{.label = "automation-" + std::to_string(automationWindows_),
                     .url = "about:blank",
                     .title = "Velmora",
                     .width = 1024,
                     .height = 700,
                     .minWidth = 0,
                     .minHeight = 0,
                     .documentStartScript = "",
                     .decideNavigation = nullptr};
  if (!open_window_now(wanted)) return nullptr;
  return outside_window_view(find_window(wanted.label));
}

}  // namespace velmora::platform
