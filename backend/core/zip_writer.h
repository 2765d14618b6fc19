#pragma once

#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "platform/file_system.h"

namespace velmora {

// Writes a ZIP archive in one pass, each entry deflated as its bytes arrive: nothing of an entry is held beyond the
// compressor's window, so the sink may be a file being written. Every local header is followed by a data
// descriptor (the sizes and CRC-32 are known only at the end of the entry); names are UTF-8. An archive that would
// grow beyond `sizeLimit` bytes fails with file_too_large before the byte that passes it is written.
class ZipWriter {
 public:
  ZipWriter(platform::ByteSink sink, std::uint64_t sizeLimit, std::time_t modified);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  Result<void, std::error_code> begin_entry(std::string_view name);
  Result<void, std::error_code> write(std::string_view bytes);
  Result<void, std::error_code> end_entry();
  // A whole entry at once.
  Result<void, std::error_code> add(std::string_view name, std::string_view bytes);
  // Writes the central directory; no entry may follow.
  Result<void, std::error_code> finish();

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
  };

  Result<void, std::error_code> emit(std::string_view bytes);
  Result<void, std::error_code> deflate_into_sink(int flush);

  platform::ByteSink sink_;
  const std::uint64_t sizeLimit_;
  std::uint16_t dosTime_ = 0;
  std::uint16_t dosDate_ = 0;
  std::uint64_t written_ = 0;
  std::vector<Entry> entries_;
  bool inEntry_ = false;
  z_stream stream_{};
  bool streamReady_ = false;
};

}  // namespace velmora
