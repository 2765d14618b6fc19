#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "mods/zip_directory.h"

// Any bytes as a central directory (the first two bytes give the expected entry count, the next four the directory
// offset): every entry it accepts has a valid name of its own and no ZIP64 marker, and the list comes out sorted by
// offset with consistent ends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  velmora::EndRecord record;
  record.entryCount = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  record.directoryOffset = static_cast<std::uint32_t>(data[2] | data[3] << 8 | data[4] << 16 | std::uint32_t{data[5]} << 24);
  const std::string_view directory(reinterpret_cast<const char*>(data) + 6, size - 6);
  record.directorySize = static_cast<std::uint32_t>(directory.size());
  auto entries = velmora::read_central_directory(directory, record);
  if (!entries) return 0;
  if (entries->size() != record.entryCount) __builtin_trap();
  std::set<std::string> names;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const auto& entry = (*entries)[i];
    if (!names.insert(entry.name).second || entry.size == 0xFFFFFFFF || entry.offset == 0xFFFFFFFF) __builtin_trap();
    if (i + 1 < entries->size() && entry.end != (*entries)[i + 1].offset) __builtin_trap();
    if (entry.name.empty() || entry.name.find('/') != std::string::npos) __builtin_trap();
  }
  return 0;
}
