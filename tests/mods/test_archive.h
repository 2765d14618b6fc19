#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// One entry of a hand-built archive, with the knobs the reader's checks need.
struct TestEntry {
  std::string name;
  std::string data;
  std::string extra = {};          // the same extra field in the local and the central header
  std::uint16_t method = 0;        // 8 marks it deflated (the data stays as given)
  bool dataDescriptor = false;     // sizes and CRC after the data, zeros in the local header
  std::optional<std::uint32_t> compressedSize = std::nullopt;  // central directory value when it should differ
};

struct TestArchiveLayout {
  std::string comment = {};
  int countDelta = 0;          // added to the end record's entry count
  bool zip64Markers = false;   // directory offset 0xFFFFFFFF in the end record
};

// A zip archive built byte by byte, as a site could serve it.
std::string build_test_archive(const std::vector<TestEntry>& entries, const TestArchiveLayout& layout = {});

// An end record with the given fields, to plant inside a comment.
std::string end_record(std::uint16_t count, std::uint32_t directorySize, std::uint32_t directoryOffset);

// Bytes that differ for every seed.
std::string filler_bytes(std::size_t size, std::uint32_t seed);

std::uint32_t test_crc32(const std::string& data);

}  // namespace velmora::test
