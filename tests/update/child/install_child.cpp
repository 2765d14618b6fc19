// Installs one update package into a tree, as the launcher's install does, so that a test can kill it anywhere.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/self_update.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: install_child PACKAGE TREE VERSION\n", stderr);
    return 2;
  }
  const std::filesystem::path tree = argv[2];
  auto package = velmora::platform::PackageFile::create(tree.parent_path());
  if (!package) {
    std::fprintf(stderr, "%s\n", package.error().c_str());
    return 1;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (auto appended = package->append(bytes); !appended) {
    std::fprintf(stderr, "%s\n", appended.error().c_str());
    return 1;
  }
  auto installed = velmora::platform::install_update_package(*package, tree, argv[3]);
  if (!installed) {
    std::fprintf(stderr, "%s\n", installed.error().c_str());
    return 1;
  }
  installed->remove_old_tree();
  return 0;
}
