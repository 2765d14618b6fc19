#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::platform {

// Hands a web address to the default browser, or a folder to the file manager; the error is the desktop's text.
Result<void, std::string> open_with_desktop(std::string_view target);

}  // namespace velmora::platform
