#pragma once

#include <iosfwd>
#include <string_view>

namespace velmora {

// The launcher's version, shown in the page's brand.
inline constexpr std::string_view kLauncherVersion = "0.2.2";

// Starts up as the command-line mode does, then opens the launcher window and runs until it is closed. Returns the
// exit status when the window cannot be opened; a closed window ends the process with status 0.
int run_window(bool automation, std::ostream& errors);

}  // namespace velmora
