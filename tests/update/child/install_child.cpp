// Installs one update package into a tree, as the launcher's install does, so that a test can kill it anywhere.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/self_update.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: install_child PACKAGE TREE\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string package((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto installed = velmora::platform::install_update_package(package, argv[2]);
  if (!installed) {
    std::fprintf(stderr, "%s\n", installed.error().c_str());
    return 1;
  }
  return 0;
}
