#include <gtest/gtest.h>

#include <random>

#include "game/client_settings_name.h"
#include "game_test_support.h"
#include "support/app_fixture.h"
#include "test_paths.h"

namespace velmora {
namespace {

std::string utf16le(std::string_view ascii) {
  std::string wide;
  for (char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

TEST(ClientSettingsName, DecidedFromTheInstalledLibrary) {
  test::TempFolder root;
  test::install_substitute_game(root.path() / "fplay");
  EXPECT_EQ(client_settings_file_name(root.path() / "fplay"), "fplayclientsettings.json");

  // The plain library holds the name only as UTF-8 and as a UTF-16 copy cut one byte short.
  test::install_substitute_game(root.path() / "plain");
  std::filesystem::copy_file(std::filesystem::path(VELMORA_GAME_BUILD_DIR) / "VintagestoryLib-plain.dll",
                             root.path() / "plain" / "VintagestoryLib.dll",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(client_settings_file_name(root.path() / "plain"), "clientsettings.json");

  EXPECT_EQ(client_settings_file_name(std::nullopt), "clientsettings.json");
  EXPECT_EQ(client_settings_file_name(root.path() / "missing"), "clientsettings.json");
  std::filesystem::create_directories(root.path() / "folder-as-library" / "VintagestoryLib.dll");
  EXPECT_EQ(client_settings_file_name(root.path() / "folder-as-library"), "clientsettings.json");
  // A link to an endless device is refused at once instead of being read until the memory runs out.
  std::filesystem::create_directories(root.path() / "endless");
  std::filesystem::create_symlink("/dev/zero", root.path() / "endless" / "VintagestoryLib.dll");
  EXPECT_EQ(client_settings_file_name(root.path() / "endless"), "clientsettings.json");
}

// The library is read in pieces of 4 MiB; a name lying across the seam of two pieces is found.
TEST(ClientSettingsName, FoundAcrossThePiecesOfALargeLibrary) {
  const std::string wide = utf16le("fplayclientsettings.json");
  test::TempFolder root;
  constexpr size_t kPiece = size_t{4} << 20;
  for (size_t at : {kPiece - wide.size(), kPiece - 1, kPiece - 17, 2 * kPiece + 5}) {
    std::string library(2 * kPiece + 4096, '\0');
    library.replace(at, wide.size(), wide);
    test::write_text(root.path() / "VintagestoryLib.dll", library);
    EXPECT_EQ(client_settings_file_name(root.path()), "fplayclientsettings.json") << at;
  }
  test::write_text(root.path() / "VintagestoryLib.dll", std::string(2 * kPiece + 4096, '\0'));
  EXPECT_EQ(client_settings_file_name(root.path()), "clientsettings.json");
}

// The searcher tests 16 positions at a time: the name must be found at every offset against every block edge,
// also in zero-filled and text-like surroundings, and a near miss must not count.
TEST(ClientSettingsName, FoundAtEveryOffsetAndNeverByANearMiss) {
  const std::string wide = utf16le("fplayclientsettings.json");
  std::mt19937 random(7);
  for (char fill : {'\0', 'x', '?'}) {
    for (size_t size : {wide.size(), wide.size() + 1, size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
      for (size_t at = 0; at + wide.size() <= size; ++at) {
        std::string bytes(size, fill);
        if (fill == '?') {
          for (char& byte : bytes) byte = static_cast<char>(random());
        }
        bytes.replace(at, wide.size(), wide);
        EXPECT_TRUE(library_names_fplay_settings(bytes)) << "fill " << int(fill) << " size " << size << " at " << at;
        std::string nearMiss = bytes;
        nearMiss[at + wide.size() - 2] = 'm';  // "...jsom"
        EXPECT_FALSE(library_names_fplay_settings(nearMiss)) << "size " << size << " at " << at;
      }
    }
  }
  EXPECT_FALSE(library_names_fplay_settings(""));
  EXPECT_FALSE(library_names_fplay_settings(wide.substr(0, wide.size() - 1)));
  EXPECT_FALSE(library_names_fplay_settings("fplayclientsettings.json"));
  EXPECT_FALSE(library_names_fplay_settings(utf16le("FPLAYCLIENTSETTINGS.JSON")));
  EXPECT_TRUE(library_names_fplay_settings(utf16le("cache/fplayclientsettings.json.bak")));
}

}  // namespace
}  // namespace velmora
