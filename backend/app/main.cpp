#include <clocale>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/check_deployment.h"
#include "app/command_line.h"
#include "app/desktop_entry_mode.h"
#include "app/window_mode.h"
#include "core/identity.h"
#include "platform/program_start.h"

namespace {

int run(const std::vector<std::string>& arguments) {
  if (!arguments.empty() && arguments[0] == "invoke") {
    auto request = velmora::parse_invoke({arguments.begin() + 1, arguments.end()});
    if (!request) {
      std::cerr << request.error() << '\n';
      return 2;
    }
    return velmora::run_invoke(*request, std::cout, std::cerr);
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::cout << velmora::kLauncherVersion << '\n';
    return 0;
  }
  if (!arguments.empty() && arguments[0] == "--check-deployment") {
    if (arguments.size() != 2) {
      std::cerr << "использование: velmora --check-deployment FILE\n";
      return 2;
    }
    return velmora::run_check_deployment(arguments[1], std::cout);
  }
  if (arguments.size() == 1 && (arguments[0] == "--install-desktop-entry" || arguments[0] == "--remove-desktop-entry")) {
    return velmora::run_desktop_entry(arguments[0] == "--install-desktop-entry", std::cout, std::cerr);
  }
  if (arguments.empty() || (arguments.size() == 1 && arguments[0] == "--automation")) {
    return velmora::run_window(!arguments.empty(), std::cerr);
  }
  std::cerr << "использование: velmora [--automation]\n"
               "       velmora --version\n"
               "       velmora --check-deployment FILE\n"
               "       velmora --install-desktop-entry | --remove-desktop-entry\n"
               "       velmora invoke COMMAND [ARGS_JSON] [--pick PATH] [--wait-game]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The system's error texts reach the player: they come in the language the environment asks for. Numbers are
  // never read or written through the C locale here.
  std::setlocale(LC_ALL, "");
  try {
    return run(velmora::platform::start_program(argc, argv));
  } catch (const std::system_error& error) {
    // The system refused a thread (a low process limit) or another resource the launcher cannot run without.
    std::cerr << "velmora: не удалось запустить лаунчер: " << error.what() << '\n';
    return 1;
  }
}
