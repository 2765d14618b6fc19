#include "core/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace velmora {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

Result<std::string, std::error_code> read_file_bytes(const std::filesystem::path& file) {
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
  if (!in) return last_error();
  std::error_code sizeError;
  const auto reported = std::filesystem::file_size(file, sizeError);
  // The size only decides the first read; the file may grow or shrink while it is read.
  const size_t expected = sizeError ? 0 : static_cast<size_t>(reported);
  std::string bytes(expected, '\0');
  const size_t filled = std::fread(bytes.data(), 1, expected, in.get());
  bytes.resize(filled);
  if (filled == expected && !std::ferror(in.get())) {
    char buffer[1 << 16];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, in.get())) bytes.append(buffer, got);
  }
  if (std::ferror(in.get())) return last_error();
  return bytes;
}

}  // namespace velmora
