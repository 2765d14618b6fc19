#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments[0] == "invoke") {
    auto request = velmora::parse_invoke({arguments.begin() + 1, arguments.end()});
    if (!request) {
      std::cerr << request.error() << '\n';
      return 2;
    }
    return velmora::run_invoke(*request, std::cout, std::cerr);
  }
  std::cerr << "не удалось запустить лаунчер: окно ещё не собрано в этой сборке; используйте velmora invoke\n";
  return 1;
}
