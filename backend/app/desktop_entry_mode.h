#pragma once

#include <iosfwd>

namespace velmora {

// velmora --install-desktop-entry / --remove-desktop-entry: the menu entry of a launcher unpacked into a folder of
// its own, in the user's data folder. Prints the files written or removed; returns the process exit status.
int run_desktop_entry(bool install, std::ostream& out, std::ostream& errors);

}  // namespace velmora
