#include "platform/program_start.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/windows/system_error.h"

namespace velmora::platform {

// The C runtime hands main() its arguments in the ANSI code page, which loses every character outside it; the
// system's own UTF-16 command line keeps them. The standard streams would turn "\n" into "\r\n".
std::vector<std::string> start_program(int argc, char** argv) {
  ::_setmode(_fileno(stdout), _O_BINARY);
  ::_setmode(_fileno(stderr), _O_BINARY);
  int count = 0;
  wchar_t** wideArguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wideArguments) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(narrow(wideArguments[i]));
  ::LocalFree(wideArguments);
  return arguments;
}

}  // namespace velmora::platform
