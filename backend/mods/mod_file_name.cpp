#include "mods/mod_file_name.h"

#include <algorithm>
#include <cctype>

namespace velmora {
namespace {

bool ends_with_zip_ignoring_case(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  return std::equal(tail.begin(), tail.end(), ".zip", [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

// Controls C0, DEL and C1 (U+0080..U+009F, which UTF-8 writes as C2 80..C2 9F).
bool holds_control_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

bool is_mod_file_name(std::string_view name) {
  return ends_with_zip_ignoring_case(name) && !name.starts_with('.') && name.find("..") == std::string_view::npos &&
         name.find_first_of("/:\\") == std::string_view::npos && !holds_control_character(name);
}

}  // namespace velmora
