// Writes the game's library files into the folder given as the only argument:
//   VintagestoryAPI.dll        a small placeholder
//   VintagestoryLib.dll        3 MiB of filler holding the UTF-16LE name "fplayclientsettings.json"
//                              once, at an odd offset in the last megabyte
//   VintagestoryLib-plain.dll  the same size without that UTF-16LE text, but with the name once
//                              in UTF-8 and a UTF-16LE copy cut one byte short at the very end
// Both libraries also hold the UTF-16LE name "clientsettings.json", as a real build does.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr size_t kLibrarySize = 3 * 1024 * 1024;
constexpr size_t kOddOffsetInLastMegabyte = kLibrarySize - 700001;
constexpr size_t kMiddleOffset = kLibrarySize / 2;
constexpr size_t kPlainUtf8Offset = kLibrarySize - 600000;

const std::string kSettingsName = "fplayclientsettings.json";

std::string utf16le(const std::string& ascii) {
  std::string encoded;
  for (char c : ascii) {
    encoded += c;
    encoded += '\0';
  }
  return encoded;
}

// Deterministic filler so every build gives identical files.
std::string filler(size_t size) {
  std::string bytes(size, '\0');
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state >> 56);
  }
  bytes.replace(0, 2, "MZ");
  return bytes;
}

size_t count(const std::string& haystack, const std::string& needle) {
  size_t found = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++found;
  return found;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::cerr << "make_game_libs: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_game_libs OUTPUT_FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  const std::string wide_name = utf16le(kSettingsName);
  const std::string wide_plain_name = utf16le("clientsettings.json");

  std::string library = filler(kLibrarySize);
  library.replace(kMiddleOffset, wide_plain_name.size(), wide_plain_name);
  std::string plain = library;
  library.replace(kOddOffsetInLastMegabyte, wide_name.size(), wide_name);
  plain.replace(kPlainUtf8Offset, kSettingsName.size(), kSettingsName);
  plain.replace(plain.size() - (wide_name.size() - 1), wide_name.size() - 1, wide_name, 0, wide_name.size() - 1);

  const size_t found_at = library.find(wide_name);
  const bool library_ok = count(library, wide_name) == 1 && found_at % 2 == 1 &&
                          found_at >= kLibrarySize - 1024 * 1024;
  const bool plain_ok = count(plain, wide_name) == 0 && count(plain, kSettingsName) == 1 &&
                        plain.size() == library.size();
  if (!library_ok || !plain_ok) {
    std::cerr << "make_game_libs: the generated libraries do not hold the names as intended\n";
    return 1;
  }

  const std::string api = "MZ substitute VintagestoryAPI.dll\n";
  const bool written = write_file(folder + "/VintagestoryAPI.dll", api) &&
                       write_file(folder + "/VintagestoryLib.dll", library) &&
                       write_file(folder + "/VintagestoryLib-plain.dll", plain);
  return written ? 0 : 1;
}
