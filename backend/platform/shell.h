#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace velmora::platform {

// What the user picked: nothing (cancelled), a local path, or a failure to turn the answer into a local path.
using PickedPath = Result<std::optional<std::filesystem::path>, std::string>;

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // e.g. "*.zip"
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

  // Hands a web address or a folder to the desktop; the error is the opener's own text.
  virtual Result<void, std::string> open(std::string_view target) = 0;
};

}  // namespace velmora::platform
