#include "platform/headless_shell.h"

#include <algorithm>

namespace velmora::platform {

HeadlessShell::HeadlessShell(std::ostream& events, std::optional<std::filesystem::path> pickAnswer)
    : out_(events), pickAnswer_(std::move(pickAnswer)) {}

void HeadlessShell::emit(std::string_view event, const Json& payload) {
  Json line = {{"event", std::string(event)}, {"payload", payload}};
  // Notified under the lock: a waiter that wakes may destroy the shell as soon as it can take the lock.
  std::lock_guard guard(lock_);
  out_ << to_compact_json(line) << '\n' << std::flush;
  events_.push_back(std::move(line));
  emitted_.notify_all();
}

void HeadlessShell::minimize_main_window() { emit("window", {{"call", "minimize"}}); }

void HeadlessShell::restore_main_window() { emit("window", {{"call", "restore"}}); }

void HeadlessShell::set_pick_answer(std::optional<std::filesystem::path> path) {
  std::lock_guard guard(lock_);
  pickAnswer_ = std::move(path);
}

PickedPath HeadlessShell::pick_folder(std::string_view title) {
  emit("dialog", {{"kind", "folder"}, {"title", std::string(title)}});
  std::lock_guard guard(lock_);
  return pickAnswer_;
}

PickedPath HeadlessShell::pick_file(std::string_view title, const FileFilter& filter) {
  emit("dialog", {{"kind", "file"}, {"title", std::string(title)}, {"filter", filter.name}});
  std::lock_guard guard(lock_);
  return pickAnswer_;
}

Result<void, std::string> HeadlessShell::open_outside_window(const OutsideWindow& window) {
  {
    std::lock_guard guard(lock_);
    if (!windows_.emplace(window.label, window).second) return err("окно " + window.label + " уже открыто");
  }
  emit("window", {{"call", "open"}, {"label", window.label}, {"url", window.url}, {"title", window.title}});
  return {};
}

bool HeadlessShell::has_window(std::string_view label) {
  std::lock_guard guard(lock_);
  return windows_.contains(label);
}

Result<void, std::string> HeadlessShell::restore_window(std::string_view label) {
  if (!has_window(label)) return err("окна " + std::string(label) + " нет");
  emit("window", {{"call", "restore"}, {"label", std::string(label)}});
  return {};
}

Result<void, std::string> HeadlessShell::focus_window(std::string_view label) {
  if (!has_window(label)) return err("окна " + std::string(label) + " нет");
  emit("window", {{"call", "focus"}, {"label", std::string(label)}});
  return {};
}

Result<void, std::string> HeadlessShell::open(std::string_view target) {
  emit("open", {{"target", std::string(target)}});
  return {};
}

std::optional<OutsideWindow> HeadlessShell::outside_window(std::string_view label) {
  std::lock_guard guard(lock_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second;
}

void HeadlessShell::close_window(std::string_view label) {
  std::lock_guard guard(lock_);
  if (auto found = windows_.find(label); found != windows_.end()) windows_.erase(found);
}

std::vector<Json> HeadlessShell::events() {
  std::lock_guard guard(lock_);
  return events_;
}

Json HeadlessShell::wait_for_event(std::string_view name) {
  std::unique_lock guard(lock_);
  for (;;) {
    auto found = std::find_if(events_.begin(), events_.end(), [&](const Json& e) { return e["event"] == name; });
    if (found != events_.end()) return *found;
    emitted_.wait(guard);
  }
}

}  // namespace velmora::platform
