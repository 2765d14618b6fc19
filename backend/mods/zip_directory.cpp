#include "mods/zip_directory.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "base/text.h"
#include "mods/mod_file_name.h"

namespace velmora {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kDirectoryHeaderLength = 46;

std::uint16_t le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t le32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(le16(bytes, at)) | static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}

std::string broken() { return std::string(kArchiveBrokenText); }

constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Whether the extra field holds a ZIP64 record; a record cut short by the field's end ends the search.
bool has_zip64_record(std::string_view extra) {
  for (std::size_t at = 0; at + 4 <= extra.size(); at += 4 + le16(extra, at + 2)) {
    if (le16(extra, at) == kZip64ExtraId) return true;
  }
  return false;
}

}  // namespace

std::optional<std::uint64_t> archive_size_from_content_range(std::string_view value) {
  const auto slash = value.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view digits = value.substr(slash + 1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t size = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (size > (UINT64_MAX - digit) / 10) return std::nullopt;
    size = size * 10 + digit;
  }
  return size;
}

Result<EndRecord, std::string> find_end_record(std::string_view tail) {
  if (tail.size() < 4) return err(broken());
  for (std::size_t at = tail.size() - 4;; --at) {
    if (le32(tail, at) == kEndSignature) {
      if (tail.size() - at < 20) return err(broken());
      EndRecord record{le16(tail, at + 10), le32(tail, at + 12), le32(tail, at + 16)};
      if (record.entryCount == 0xFFFF || record.directorySize == 0xFFFFFFFF || record.directoryOffset == 0xFFFFFFFF) {
        return err(std::string(kArchiveTooLargeText));
      }
      return record;
    }
    if (at == 0) return err(broken());
  }
}

Result<std::vector<ArchiveEntry>, std::string> read_central_directory(std::string_view directory,
                                                                      const EndRecord& record) {
  std::vector<ArchiveEntry> entries;
  std::size_t at = 0;
  while (directory.size() - at >= 4 && le32(directory, at) == kDirectorySignature) {
    if (directory.size() - at < kDirectoryHeaderLength) break;
    const std::uint16_t method = le16(directory, at + 10);
    const std::uint32_t crc = le32(directory, at + 16);
    const std::uint32_t compressedSize = le32(directory, at + 20);
    const std::uint32_t size = le32(directory, at + 24);
    const std::size_t nameLength = le16(directory, at + 28);
    const std::size_t extraLength = le16(directory, at + 30);
    const std::size_t commentLength = le16(directory, at + 32);
    const std::uint32_t offset = le32(directory, at + 42);
    if (directory.size() - at - kDirectoryHeaderLength < nameLength) return err(broken());
    const std::string_view name = directory.substr(at + kDirectoryHeaderLength, nameLength);
    if (!is_valid_utf8(name)) return err(broken());
    if (!is_mod_file_name(name)) return err(fmt::format("В архиве модов недопустимое имя файла: {}", name));
    // The sizes and offset of an entry are read from the 32-bit fields only, so an entry that needs ZIP64 would be
    // fetched from the wrong place or with the wrong length.
    const std::string_view extra = directory.substr(at + kDirectoryHeaderLength + nameLength, extraLength);
    if (compressedSize == kZip64Marker || size == kZip64Marker || offset == kZip64Marker || has_zip64_record(extra)) {
      return err(broken());
    }
    if (method != 0 || compressedSize != size) {
      return err(fmt::format("Мод {} в архиве сжат, скачать его отдельно нельзя", name));
    }
    entries.push_back({std::string(name), size, offset, 0, crc});
    // Extra field and comment lengths that run past the directory end the walk; the count check then decides.
    at = std::min(directory.size(), at + kDirectoryHeaderLength + nameLength + extraLength + commentLength);
  }
  if (entries.size() != record.entryCount) return err(broken());
  // Two entries of one name would both be fetched into the same file, one of them on every sync.
  std::unordered_set<std::string_view> names;
  for (const ArchiveEntry& entry : entries) {
    if (!names.insert(entry.name).second) return err(broken());
  }

  std::stable_sort(entries.begin(), entries.end(),
                   [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.offset < b.offset; });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].end = i + 1 < entries.size() ? entries[i + 1].offset : record.directoryOffset;
  }
  return entries;
}

std::optional<LocalHeader> read_local_header(std::string_view header) {
  if (header.size() < kLocalHeaderLength || le32(header, 0) != kLocalSignature) return std::nullopt;
  return LocalHeader{le16(header, 26), le16(header, 28)};
}

}  // namespace velmora
