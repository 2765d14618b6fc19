#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/shell.h"

namespace velmora::platform {

struct WindowConfig {
  std::filesystem::path pagesFolder;               // the packaged pages, index.html at its top
  std::vector<std::filesystem::path> assetFolders;  // the only folders the asset route serves files from
  std::string siteOrigin;                           // the one origin the page may frame
  std::string version;                              // shown in the page's brand
  std::filesystem::path icon;
  bool automation = false;  // lets WebKitWebDriver drive the window
  // Where the main window's size, position and maximised state are kept between starts; none keeps nothing.
  std::optional<std::filesystem::path> placementFile;
};

// `ok` false rejects the page's promise with `json` (an object or a string).
using CommandAnswer = std::function<void(bool ok, std::string json)>;
// Returns false, without answering, for a command it does not know.
using CommandDispatch = std::function<bool(std::string_view name, std::string argumentsJson, CommandAnswer answer)>;

// The WebKitGTK shell of window mode. Its Shell operations may be called from any thread.
class WindowShell : public Shell {
 public:
  // Opens the main window and runs the event loop on the calling thread until that window is closed.
  virtual void run(CommandDispatch dispatch) = 0;
};

// The pages installed with the program, found from its executable wherever it was started from (see pages_folder_of).
std::filesystem::path packaged_pages_folder();

// Starts the toolkit. The error is the cause to print after "не удалось запустить лаунчер".
Result<std::unique_ptr<WindowShell>, std::string> start_window_shell(WindowConfig config);

}  // namespace velmora::platform
