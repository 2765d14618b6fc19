#include <chrono>
#include <iostream>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <string>
#include <variant>
#include <vector>

#include "config.h"
#include "file_io.h"
#include "game_mode.h"
#include "version_mode.h"

int main(int argc, char** argv) {
  using namespace substitute_game;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
#ifdef _WIN32
  // The bytes written are the bytes the launcher reads: no line-ending translation.
  ::_setmode(1, _O_BINARY);
  ::_setmode(2, _O_BINARY);
  // The child a version check leaves behind on Windows: it holds the inherited output handle for 30 s.
  if (arguments.size() == 1 && arguments[0] == "--linger") {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  }
#endif

  SubstituteConfig config;
  if (const std::optional<std::filesystem::path> folder = executable_folder()) {
    auto loaded = load_config(*folder / kConfigFileName);
    if (const std::string* error = std::get_if<std::string>(&loaded)) {
      std::cerr << "Vintagestory.exe: " << *error << std::endl;
      return 2;
    }
    config = std::get<SubstituteConfig>(std::move(loaded));
  }

  if (arguments.size() == 1 && arguments[0] == "--version") return run_version_mode(config.version);
  return run_game_mode(config, arguments);
}
