#include "game/client_settings_name.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/file_bytes.h"

namespace velmora {
namespace {

std::string utf16le(std::string_view ascii) {
  std::string encoded;
  for (char c : ascii) {
    encoded += c;
    encoded += '\0';
  }
  return encoded;
}

using Bytes16 = uint8_t __attribute__((vector_size(16)));

Bytes16 load16(const uint8_t* at) {
  Bytes16 bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// Finds `needle` by testing two of its bytes at 16 positions at a time and comparing in full only where both
// agree. The second byte is the needle's last non-zero one: game libraries hold long runs of zero bytes, which
// would let every position through a filter on a zero byte.
bool contains(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  if (haystack.size() < needle.size()) return false;
  size_t second = needle.size() - 1;
  while (second > 0 && needle[second] == '\0') --second;

  const auto* bytes = reinterpret_cast<const uint8_t*>(haystack.data());
  const size_t starts = haystack.size() - needle.size() + 1;
  const auto matches_at = [&](size_t at) { return std::memcmp(bytes + at, needle.data(), needle.size()) == 0; };

  const Bytes16 firstByte = Bytes16{} + static_cast<uint8_t>(needle[0]);
  const Bytes16 secondByte = Bytes16{} + static_cast<uint8_t>(needle[second]);
  size_t at = 0;
  for (; at + 16 <= starts; at += 16) {
    const auto both = (load16(bytes + at) == firstByte) & (load16(bytes + at + second) == secondByte);
    uint64_t halves[2];
    std::memcpy(halves, &both, sizeof halves);
    if ((halves[0] | halves[1]) == 0) continue;
    for (size_t lane = 0; lane < 16; ++lane) {
      if (both[lane] != 0 && matches_at(at + lane)) return true;
    }
  }
  for (; at < starts; ++at) {
    if (matches_at(at)) return true;
  }
  return false;
}

}  // namespace

bool library_names_fplay_settings(std::string_view libraryBytes) {
  static const std::string wideName = utf16le(kFplayClientSettingsName);
  return contains(libraryBytes, wideName);
}

std::string client_settings_file_name(const std::optional<std::filesystem::path>& gameFolder) {
  if (!gameFolder) return std::string(kClientSettingsName);
  // Read in pieces, never whole: the library is large, and a link to a device must not fill the memory. Each piece
  // is searched together with the end of the one before, so a name across the seam is found as well.
  static const std::string wideName = utf16le(kFplayClientSettingsName);
  constexpr size_t kPieceBytes = size_t{4} << 20;
  std::string window;
  bool found = false;
  const auto searched = read_file_in_pieces(*gameFolder / "VintagestoryLib.dll", kPieceBytes, [&](std::string_view piece) {
    const size_t keep = std::min(window.size(), wideName.size() - 1);
    window.erase(0, window.size() - keep);
    window.append(piece);
    found = contains(window, wideName);
    return !found;
  });
  if (searched.ok() && found) return std::string(kFplayClientSettingsName);
  return std::string(kClientSettingsName);
}

}  // namespace velmora
