// Downloads, verifies and installs one launcher update the way `check_update` and `install_update` do, and prints
// how far each step raised this process's peak resident memory. bench/update_install.py prepares the release.
// Usage: bench_update_install ENDPOINT PUBLIC_KEY_BASE64 TREE
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "platform/self_update.h"
#include "site/update_fetch.h"

namespace {

std::size_t status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
  }
  return 0;
}

// The rise of the peak resident memory above the level before `step`, in KiB.
std::size_t peak_growth_kib(const std::function<void()>& step) {
  const std::size_t before = status_kib("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";
  step();
  const std::size_t peak = status_kib("VmHWM");
  return peak > before ? peak - before : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bench_update_install ENDPOINT PUBLIC_KEY_BASE64 TREE\n";
    return 2;
  }
  const std::filesystem::path tree = argv[3];
  const velmora::UpdateSource source{
      .endpoint = argv[1], .publicKey = argv[2], .runningVersion = "0.0.1", .downloadFolder = tree.parent_path()};

  std::optional<velmora::DownloadedUpdate> update;
  const std::size_t download = peak_growth_kib([&] {
    std::optional<velmora::PartialUpdate> kept;
    auto fetched = velmora::fetch_update(source, kept);
    if (!fetched || !*fetched) {
      std::cerr << "no update: " << (fetched ? std::string("none offered") : fetched.error()) << '\n';
      std::exit(1);
    }
    update = std::move(**fetched);
  });
  const std::size_t install = peak_growth_kib([&] {
    auto swapped = velmora::platform::install_update_package(update->package, tree, update->version);
    if (!swapped) {
      std::cerr << "install failed: " << swapped.error() << '\n';
      std::exit(1);
    }
    swapped->remove_old_tree();
  });
  std::cout << "package " << update->package.size() / 1024 << " KiB\n"
            << "download and verify: peak RSS growth " << download << " KiB\n"
            << "unpack and swap:     peak RSS growth " << install << " KiB\n";
  return 0;
}
