#pragma once

#include <string>
#include <vector>

namespace velmora::platform {

// Prepares the process the way every entry of the program needs it (a closed output pipe is an error to handle,
// not the end of the process; the standard streams carry bytes unchanged) and answers its arguments, without the
// program's own name, in UTF-8.
std::vector<std::string> start_program(int argc, char** argv);

}  // namespace velmora::platform
