#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace velmora::platform {

// The shell of the command-line mode and of tests: events go out as JSON lines, dialogs are answered from a preset
// path, opener requests and window calls are reported as events and not carried out. Second windows are only
// remembered by label, so that a second open of the same label fails as it would in the window.
class HeadlessShell : public Shell {
 public:
  HeadlessShell(std::ostream& events, std::optional<std::filesystem::path> pickAnswer);

  void emit(std::string_view event, const Json& payload) override;
  void minimize_main_window() override;
  void restore_main_window() override;
  PickedPath pick_folder(std::string_view title) override;
  PickedPath pick_file(std::string_view title, const FileFilter& filter) override;
  Result<void, std::string> open_outside_window(const OutsideWindow& window) override;
  bool has_window(std::string_view label) override;
  Result<void, std::string> restore_window(std::string_view label) override;
  Result<void, std::string> focus_window(std::string_view label) override;
  Result<void, std::string> open(std::string_view target) override;

  // The path later dialogs answer with; none means they count as cancelled.
  void set_pick_answer(std::optional<std::filesystem::path> path);

  // The window opened under that label, as it was asked for (its script and navigation decision included).
  std::optional<OutsideWindow> outside_window(std::string_view label);
  // The user closes a second window.
  void close_window(std::string_view label);

  // Every event emitted so far, as {"event","payload"} objects.
  std::vector<Json> events();
  // Blocks until an event of that name has been emitted.
  Json wait_for_event(std::string_view name);

 private:
  std::ostream& out_;
  std::optional<std::filesystem::path> pickAnswer_;
  std::mutex lock_;
  std::condition_variable emitted_;
  std::vector<Json> events_;
  std::map<std::string, OutsideWindow, std::less<>> windows_;
};

}  // namespace velmora::platform
