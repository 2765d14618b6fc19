#include "platform/program_start.h"

#include <csignal>

namespace velmora::platform {

std::vector<std::string> start_program(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace velmora::platform
