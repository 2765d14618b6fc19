#include <gtest/gtest.h>

#include "game/game_test_support.h"
#include "mods/clear_cache.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A link at any level below the data root leads out of the launcher's folders: whatever lies behind it is neither
// deleted nor counted, and the link itself stays.
TEST(ClearCacheLinks, NothingBehindALinkedProfileOrProfilesFolderIsDeleted) {
  struct Case {
    const char* name;
    // Places the link to `outside` below the data root.
    void (*link)(const fs::path& profiles, const fs::path& outside);
  };
  const Case cases[] = {
      {"linked profile", [](const fs::path& profiles, const fs::path& outside) {
         fs::create_directories(profiles);
         fs::create_directory_symlink(outside, profiles / "main");
       }},
      {"linked profiles folder", [](const fs::path& profiles, const fs::path& outside) {
         fs::create_directories(profiles.parent_path());
         fs::create_directory_symlink(outside.parent_path(), profiles);
       }},
  };
  for (const Case& c : cases) {
    test::GameFixture fixture;
    const fs::path outside = fixture.root() / "elsewhere" / "main";
    test::write_text(outside / "Cache" / "precious.bin", std::string(700, 'p'));
    test::write_text(outside / ".mods-download" / "part.zip", std::string(70, 'q'));
    c.link(fixture.app().folders.profiles(), outside);

    auto freed = clear_cache(fixture.app());
    ASSERT_TRUE(freed) << c.name << ": " << freed.error().message;
    EXPECT_EQ(*freed, 0) << c.name;
    EXPECT_EQ(fs::file_size(outside / "Cache" / "precious.bin"), 700u) << c.name;
    EXPECT_EQ(fs::file_size(outside / ".mods-download" / "part.zip"), 70u) << c.name;
  }
}

}  // namespace
}  // namespace velmora
