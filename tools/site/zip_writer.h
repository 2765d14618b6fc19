#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace site {

struct ZipEntry {
  std::string name;  // UTF-8; marked as such in the archive when it is not plain ASCII
  std::string data;
};

// A zip archive whose entries are all stored without compression, in the given order, every entry dated
// `modified` (Unix seconds). `preamble` goes before the first entry (offsets account for it).
std::string build_stored_zip(const std::vector<ZipEntry>& entries, std::int64_t modified,
                             std::string_view preamble = {}, std::string_view comment = {});

std::uint32_t crc32_of(std::string_view data);

}  // namespace site
