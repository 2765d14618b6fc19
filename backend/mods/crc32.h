#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace velmora {

// The ZIP checksum (reflected polynomial 0xEDB88320, initial value and final XOR all ones), continued from `crc`:
// start with 0, feed the pieces in order.
std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t size);

// The checksum of a whole file read in 262144-byte pieces; none when it cannot be opened or read.
std::optional<std::uint32_t> crc32_of_file(const std::filesystem::path& file);

}  // namespace velmora
