#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/self_update.h"

// Any bytes as a (verified) update package: unpacked or refused, and never anything outside the target folder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }();
  const auto target = root / "tree";
  std::filesystem::remove_all(target);
  std::filesystem::create_directory(target);
  auto package = velmora::platform::PackageFile::create(root);
  if (!package || !package->append({reinterpret_cast<const char*>(data), size})) __builtin_trap();
  (void)velmora::platform::unpack_update_package(*package, target, {.totalBytes = 1 << 20, .entries = 64});
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (entry.path() != target) __builtin_trap();
  }
  return 0;
}
