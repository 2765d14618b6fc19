#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mods/zip_directory.h"

// Any bytes as a Content-Range value: a total it accepts is exactly the decimal text after the last slash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto total = velmora::archive_size_from_content_range(text);
  if (!total) return 0;
  std::string_view digits = text.substr(text.rfind('/') + 1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  const std::string printed = std::to_string(*total);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits != printed) __builtin_trap();
  return 0;
}
