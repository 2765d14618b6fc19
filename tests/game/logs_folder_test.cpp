#include <gtest/gtest.h>

#include "game/logs_folder.h"
#include "game_test_support.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

TEST(OpenLogsFolder, CreatesAndOpensTheFolderOfAnyId) {
  Settings settings;
  settings.selectedServer = "nowhere";
  test::AppFixture fixture(settings);
  EXPECT_EQ(fixture.call_ok("open_logs_folder"), Json(nullptr));
  const std::filesystem::path logs = fixture.app().folders.profiles() / "nowhere" / "Logs";
  EXPECT_TRUE(std::filesystem::is_directory(logs));
  const std::vector<Json> events = fixture.shell().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Json{{"event", "open"}, {"payload", {{"target", logs.string()}}}}));
}

TEST(OpenLogsFolder, FolderAndOpenerFailures) {
  test::GameFixture fixture;
  fixture.shell().openFailure = "no file manager";
  auto unopened = open_logs_folder(fixture.app(), fixture.shell());
  ASSERT_FALSE(unopened.ok());
  EXPECT_EQ(unopened.error(), (CommandError{"open_failed", "no file manager"}));
  EXPECT_TRUE(std::filesystem::is_directory(fixture.profile("main") / "Logs"));

  test::GameFixture blocked;
  test::write_text(blocked.app().folders.profiles() / "main", "a file where the profile belongs");
  auto uncreated = open_logs_folder(blocked.app(), blocked.shell());
  ASSERT_FALSE(uncreated.ok());
  EXPECT_EQ(uncreated.error().code, "io");
  EXPECT_TRUE(blocked.shell().event_names().empty());
}

}  // namespace
}  // namespace velmora
