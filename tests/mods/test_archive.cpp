#include "mods/test_archive.h"

#include "mods/crc32.h"

namespace velmora::test {
namespace {

void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

std::uint32_t test_crc32(const std::string& data) { return crc32_update(0, data.data(), data.size()); }

std::string filler_bytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string end_record(std::uint16_t count, std::uint32_t directorySize, std::uint32_t directoryOffset) {
  std::string out;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, directorySize);
  put32(out, directoryOffset);
  return out;
}

std::string build_test_archive(const std::vector<TestEntry>& entries, const TestArchiveLayout& layout) {
  std::string out;
  std::string directory;
  for (const TestEntry& entry : entries) {
    const std::uint32_t crc = test_crc32(entry.data);
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    const std::uint16_t flags = (entry.dataDescriptor ? 1 << 3 : 0) | (1 << 11);
    const auto offset = static_cast<std::uint32_t>(out.size());

    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, flags);
    put16(out, entry.method);
    put16(out, 0);
    put16(out, 0x5A21);
    put32(out, entry.dataDescriptor ? 0 : crc);
    put32(out, entry.dataDescriptor ? 0 : size);
    put32(out, entry.dataDescriptor ? 0 : size);
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, static_cast<std::uint32_t>(entry.extra.size()));
    out += entry.name;
    out += entry.extra;
    out += entry.data;
    if (entry.dataDescriptor) {
      put32(out, 0x08074b50);
      put32(out, crc);
      put32(out, size);
      put32(out, size);
    }

    put32(directory, 0x02014b50);
    put16(directory, 0x0314);
    put16(directory, 20);
    put16(directory, flags);
    put16(directory, entry.method);
    put16(directory, 0);
    put16(directory, 0x5A21);
    put32(directory, crc);
    put32(directory, entry.compressedSize.value_or(size));
    put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    put16(directory, static_cast<std::uint32_t>(entry.extra.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0100644u << 16);
    put32(directory, offset);
    directory += entry.name;
    directory += entry.extra;
  }
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  out += end_record(static_cast<std::uint16_t>(static_cast<int>(entries.size()) + layout.countDelta),
                    static_cast<std::uint32_t>(directory.size()),
                    layout.zip64Markers ? 0xFFFFFFFFu : directoryOffset);
  put16(out, static_cast<std::uint32_t>(layout.comment.size()));
  out += layout.comment;
  return out;
}

}  // namespace velmora::test
