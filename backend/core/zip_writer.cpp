#include "core/zip_writer.h"

#include <array>

#include "platform/local_time.h"

namespace velmora {
namespace {

constexpr std::uint16_t kVersion = 20;          // 2.0: deflate
constexpr std::uint16_t kFlags = 0x0008 | 0x0800;  // sizes in a data descriptor; UTF-8 names
constexpr std::uint16_t kDeflated = 8;
constexpr size_t kOutputPiece = 64 * 1024;

void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xffff));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::error_code too_large() { return std::make_error_code(std::errc::file_too_large); }

}  // namespace

ZipWriter::ZipWriter(platform::ByteSink sink, std::uint64_t sizeLimit, std::time_t modified)
    : sink_(std::move(sink)), sizeLimit_(std::min<std::uint64_t>(sizeLimit, UINT32_MAX)) {
  const std::tm local = platform::local_time(modified);
  const int year = std::max(local.tm_year + 1900, 1980);
  dosTime_ = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  dosDate_ = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  streamReady_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

ZipWriter::~ZipWriter() {
  if (streamReady_) deflateEnd(&stream_);
}

Result<void, std::error_code> ZipWriter::emit(std::string_view bytes) {
  if (written_ + bytes.size() > sizeLimit_) return too_large();
  written_ += bytes.size();
  return sink_(bytes);
}

Result<void, std::error_code> ZipWriter::begin_entry(std::string_view name) {
  if (!streamReady_ || inEntry_) return std::make_error_code(std::errc::invalid_argument);
  if (deflateReset(&stream_) != Z_OK) return std::make_error_code(std::errc::not_enough_memory);
  entries_.push_back({std::string(name), 0, 0, 0, static_cast<std::uint32_t>(written_)});
  inEntry_ = true;
  std::string header;
  put32(header, 0x04034b50);
  put16(header, kVersion);
  put16(header, kFlags);
  put16(header, kDeflated);
  put16(header, dosTime_);
  put16(header, dosDate_);
  put32(header, 0);  // CRC-32 and both sizes follow the data
  put32(header, 0);
  put32(header, 0);
  put16(header, static_cast<std::uint16_t>(name.size()));
  put16(header, 0);
  header += name;
  return emit(header);
}

Result<void, std::error_code> ZipWriter::deflate_into_sink(int flush) {
  std::array<char, kOutputPiece> out;
  for (;;) {
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = out.size();
    const int status = deflate(&stream_, flush);
    if (status == Z_STREAM_ERROR) return std::make_error_code(std::errc::io_error);
    const size_t produced = out.size() - stream_.avail_out;
    if (produced > 0) {
      entries_.back().compressedSize += static_cast<std::uint32_t>(produced);
      if (auto sent = emit({out.data(), produced}); !sent) return sent;
    }
    if (flush == Z_FINISH ? status == Z_STREAM_END : stream_.avail_out != 0) return {};
  }
}

Result<void, std::error_code> ZipWriter::write(std::string_view bytes) {
  if (!inEntry_) return std::make_error_code(std::errc::invalid_argument);
  Entry& entry = entries_.back();
  if (entry.size + std::uint64_t{bytes.size()} > sizeLimit_) return too_large();
  entry.crc = static_cast<std::uint32_t>(crc32(entry.crc, reinterpret_cast<const Bytef*>(bytes.data()),
                                               static_cast<uInt>(bytes.size())));
  entry.size += static_cast<std::uint32_t>(bytes.size());
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream_.avail_in = static_cast<uInt>(bytes.size());
  return deflate_into_sink(Z_NO_FLUSH);
}

Result<void, std::error_code> ZipWriter::end_entry() {
  if (!inEntry_) return std::make_error_code(std::errc::invalid_argument);
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  if (auto finished = deflate_into_sink(Z_FINISH); !finished) return finished;
  inEntry_ = false;
  const Entry& entry = entries_.back();
  std::string descriptor;
  put32(descriptor, 0x08074b50);
  put32(descriptor, entry.crc);
  put32(descriptor, entry.compressedSize);
  put32(descriptor, entry.size);
  return emit(descriptor);
}

Result<void, std::error_code> ZipWriter::add(std::string_view name, std::string_view bytes) {
  if (auto begun = begin_entry(name); !begun) return begun;
  if (auto wrote = write(bytes); !wrote) return wrote;
  return end_entry();
}

Result<void, std::error_code> ZipWriter::finish() {
  if (inEntry_) return std::make_error_code(std::errc::invalid_argument);
  const auto directoryOffset = static_cast<std::uint32_t>(written_);
  std::string directory;
  for (const Entry& entry : entries_) {
    put32(directory, 0x02014b50);
    put16(directory, (3 << 8) | kVersion);  // made on Unix
    put16(directory, kVersion);
    put16(directory, kFlags);
    put16(directory, kDeflated);
    put16(directory, dosTime_);
    put16(directory, dosDate_);
    put32(directory, entry.crc);
    put32(directory, entry.compressedSize);
    put32(directory, entry.size);
    put16(directory, static_cast<std::uint16_t>(entry.name.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0100644u << 16);  // a regular file, rw-r--r--
    put32(directory, entry.offset);
    directory += entry.name;
  }
  const auto directorySize = static_cast<std::uint32_t>(directory.size());
  put32(directory, 0x06054b50);
  put16(directory, 0);
  put16(directory, 0);
  put16(directory, static_cast<std::uint16_t>(entries_.size()));
  put16(directory, static_cast<std::uint16_t>(entries_.size()));
  put32(directory, directorySize);
  put32(directory, directoryOffset);
  put16(directory, 0);
  return emit(directory);
}

}  // namespace velmora
