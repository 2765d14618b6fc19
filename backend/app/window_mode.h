#pragma once

#include <iosfwd>

namespace velmora {

// Starts up as the command-line mode does, then opens the launcher window and runs until it is closed. Returns the
// exit status when the window cannot be opened; a closed window ends the process with status 0.
int run_window(bool automation, std::ostream& errors);

}  // namespace velmora
