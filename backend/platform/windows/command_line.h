#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::platform {

// The command line that hands exactly these arguments to a program reading it the usual way (the C runtime's
// rules, as CommandLineToArgvW reads them): each argument quoted where it needs it, backslashes before a quote
// doubled.
std::wstring windows_command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace velmora::platform
