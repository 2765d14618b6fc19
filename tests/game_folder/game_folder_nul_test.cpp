#include <gtest/gtest.h>

#include "game/game_folder.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

// The system reads a path up to its first NUL, so "<game folder>\0…" would look like the game folder while the
// launcher starts something else. Such a stored path is no game folder, and discovery runs as for any other.
TEST(GameFolderNul, AStoredPathHoldingANulIsNoGameFolder) {
  test::TempFolder root;
  platform::KnownFolders known;
  known.programFiles = root.path() / "pf";
  const auto stored = root.path() / "stored";
  const auto found = root.path() / "pf" / "Vintagestory";
  test::install_substitute_game(stored);
  test::install_substitute_game(found);

  for (const std::string& tail : {std::string(1, '\0'), std::string("\0/elsewhere", 11), std::string("\0\0", 2)}) {
    const std::string withNul = stored.string() + tail;
    EXPECT_FALSE(is_game_folder(withNul)) << tail.size();
    EXPECT_EQ(discover_game_folder(withNul, known), found.string()) << tail.size();
  }
  known.programFiles.reset();
  EXPECT_EQ(discover_game_folder(stored.string() + std::string(1, '\0'), known), std::nullopt);
  EXPECT_EQ(discover_game_folder(stored.string(), known), stored.string());
}

}  // namespace
}  // namespace velmora
