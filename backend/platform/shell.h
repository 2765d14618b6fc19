#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace velmora::platform {

// What the user picked: nothing (cancelled), a local path, or a failure to turn the answer into a local path.
using PickedPath = Result<std::optional<std::filesystem::path>, std::string>;

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // e.g. "*.zip"
};

// What a second window does with a navigation it attempts.
enum class NavigationChoice {
  allow,
  // Cancelled here and handed to the desktop's opener, but only when the user's own click or key press asked for
  // it, and once per such gesture; otherwise simply cancelled.
  handToBrowser,
  cancel,
};

// A second top-level window showing an outside web page, without any access to commands.
struct OutsideWindow {
  std::string label;  // at most one window per label
  std::string url;
  std::string title;
  int width = 0;  // inner size in logical pixels
  int height = 0;
  int minWidth = 0;
  int minHeight = 0;
  // Runs in every top-level document of the window before the document's own scripts.
  std::string documentStartScript;
  // Asked synchronously, on the window thread, for every navigation the window attempts (the first load too).
  // Unset allows everything.
  std::function<NavigationChoice(const std::string& url)> decideNavigation;
};

// Everything a command may ask of the window shell. Commands never see the toolkit itself.
class Shell {
 public:
  virtual ~Shell() = default;

  // Pushes a named event to the main page; callable from any thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;

  virtual void minimize_main_window() = 0;
  virtual void restore_main_window() = 0;

  // Block the calling worker until the user answers.
  virtual PickedPath pick_folder(std::string_view title) = 0;
  virtual PickedPath pick_file(std::string_view title, const FileFilter& filter) = 0;

  // Second windows, found again by their label; the error is the shell's own text.
  virtual Result<void, std::string> open_outside_window(const OutsideWindow& window) = 0;
  virtual bool has_window(std::string_view label) = 0;
  virtual Result<void, std::string> restore_window(std::string_view label) = 0;
  virtual Result<void, std::string> focus_window(std::string_view label) = 0;

  // Hands a web address or a folder to the desktop; the error is the opener's own text.
  virtual Result<void, std::string> open(std::string_view target) = 0;
};

}  // namespace velmora::platform
