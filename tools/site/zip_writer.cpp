#include "zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace site {
namespace {

constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8NameFlag = 1 << 11;

void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

struct DosStamp {
  std::uint16_t time;
  std::uint16_t date;
};

DosStamp dos_stamp(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  if (parts.tm_year < 80) return {0, (1 << 5) | 1};  // the format starts in 1980
  return {static_cast<std::uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2)),
          static_cast<std::uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday)};
}

bool is_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::uint32_t crc32_of(std::string_view data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!data.empty()) {
    const uInt piece = static_cast<uInt>(std::min<std::size_t>(data.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), piece);
    data.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

std::string build_stored_zip(const std::vector<ZipEntry>& entries, std::int64_t modified, std::string_view preamble,
                             std::string_view comment) {
  if (entries.size() >= 0xFFFF || comment.size() > 0xFFFF) throw std::length_error("zip: слишком много записей");
  const DosStamp stamp = dos_stamp(modified);
  std::string out(preamble);
  std::string directory;
  for (const ZipEntry& entry : entries) {
    if (entry.data.size() >= 0xFFFFFFFFu || out.size() >= 0xFFFFFFFFu) throw std::length_error("zip: архив велик");
    const std::uint32_t crc = crc32_of(entry.data);
    const std::uint32_t size = static_cast<std::uint32_t>(entry.data.size());
    const std::uint16_t flags = is_ascii(entry.name) ? 0 : kUtf8NameFlag;
    const std::uint32_t localOffset = static_cast<std::uint32_t>(out.size());

    put32(out, 0x04034b50);
    put16(out, kVersion);
    put16(out, flags);
    put16(out, 0);  // stored
    put16(out, stamp.time);
    put16(out, stamp.date);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, 0);
    out += entry.name;
    out += entry.data;

    put32(directory, 0x02014b50);
    put16(directory, (3 << 8) | kVersion);  // made on Unix
    put16(directory, kVersion);
    put16(directory, flags);
    put16(directory, 0);
    put16(directory, stamp.time);
    put16(directory, stamp.date);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    put16(directory, 0);  // extra field
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0100644u << 16);
    put32(directory, localOffset);
    directory += entry.name;
  }
  const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directoryOffset);
  put16(out, static_cast<std::uint32_t>(comment.size()));
  out += comment;
  return out;
}

}  // namespace site
