#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmora {

inline constexpr std::string_view kArchiveBrokenText = "Архив модов повреждён";
inline constexpr std::string_view kArchiveTooLargeText = "Архив модов слишком большой для этой версии лаунчера";
inline constexpr std::string_view kNoArchiveSizeText = "Сайт не сообщил размер архива";

// The end record's 22 bytes plus the longest archive comment: a suffix this long always holds the end record.
inline constexpr std::uint64_t kTailLength = 65557;
inline constexpr std::size_t kLocalHeaderLength = 30;

struct EndRecord {
  std::uint16_t entryCount = 0;
  std::uint32_t directorySize = 0;
  std::uint32_t directoryOffset = 0;
};

// One stored mod file inside the archive.
struct ArchiveEntry {
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;  // of its local header
  std::uint64_t end = 0;     // the next entry's local header, or the directory for the last entry
  std::uint32_t crc = 0;

  bool operator==(const ArchiveEntry&) const = default;
};

// The archive's total size from a "Content-Range" value: the text after its last "/", an unsigned decimal number
// with an optional leading "+".
std::optional<std::uint64_t> archive_size_from_content_range(std::string_view value);

// The end record searched from the end of the tail towards its start (the first signature found wins), with the
// refusal of archives that need ZIP64.
Result<EndRecord, std::string> find_end_record(std::string_view tail);

// Walks the central directory, checks every header and name, and gives the entries sorted by offset with their ends.
// Two entries of one name and an entry that needs ZIP64 make the archive broken.
Result<std::vector<ArchiveEntry>, std::string> read_central_directory(std::string_view directory,
                                                                      const EndRecord& record);

// The name and extra field lengths of a local file header (its first 30 bytes); none when the signature is wrong.
struct LocalHeader {
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
};
std::optional<LocalHeader> read_local_header(std::string_view header);

}  // namespace velmora
