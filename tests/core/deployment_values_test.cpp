#include <gtest/gtest.h>

#include "app/startup.h"
#include "core/deployment.h"
#include "core/folders.h"
#include "core/settings.h"
#include "game/client_settings_commands.h"
#include "game/game_test_support.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

Json server_with_id(const std::string& id) {
  return {{"id", id}, {"name", "X"}, {"address", "127.0.0.1:1"}, {"restricted", false}};
}

// A server id names folders below the data root, so the catalog accepts plain names only.
TEST(DeploymentValues, CatalogIdsArePlainNames) {
  const struct {
    std::string id;
    bool accepted;
  } cases[] = {
      {"main", true}, {"ivar-2_B", true}, {std::string(64, 'a'), true},
      {"../../../escape", false}, {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"a\\b", false},
      {"a b", false}, {"ёж", false}, {std::string("a\0b", 3), false}, {std::string(65, 'a'), false},
  };
  for (const auto& c : cases) {
    Deployment deployment = built_in_deployment().value();
    auto applied = apply_deployment_override(Json{{"servers", Json::array({server_with_id(c.id)})}}.dump(), deployment);
    EXPECT_EQ(applied.ok(), c.accepted) << c.id;
  }
}

// A selection kept from the settings file (no server is open to the player) is a folder name too: one that is no
// server id gives way to the first server, and no command reaches outside the data root with it.
TEST(DeploymentValues, AKeptSelectionThatIsNoServerIdNamesNoFolder) {
  test::TempFolder root;
  const auto override = root.path() / "deployment.json";
  Json servers = Json::array({server_with_id("closed")});
  servers[0]["restricted"] = true;
  test::write_text(override, Json{{"servers", servers}}.dump());
  const platform::KnownFolders known = test::known_folders_in(root.path() / "home");
  test::write_text(launcher_folders(known).settingsFile(),
                   R"({"selectedServer": "../../../escape", "serverAccess": {"closed": false}})");

  auto app = start_up(override, known);
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ((*app)->settings.copy().selectedServer, "closed");
  ASSERT_TRUE(get_client_settings(**app).ok());
  EXPECT_FALSE(fs::exists(root.path() / "escape"));
  EXPECT_TRUE(fs::exists((*app)->folders.profiles() / "closed"));

  // A kept selection of the right shape stays as it is.
  Settings settings;
  settings.selectedServer = "elsewhere";
  settings.serverAccess = {{"closed", false}};
  correct_selected_server((*app)->servers, settings);
  EXPECT_EQ(settings.selectedServer, "elsewhere");
}

TEST(DeploymentValues, LauncherPageOriginsAreParsedLikeTheOtherOrigins) {
  const struct {
    Json origins;
    bool accepted;
  } cases[] = {
      {{"velmora://app", "velmora://localhost"}, true},
      {{"http://tauri.localhost", "velmora://app/"}, true},
      {{"velmora://app", "velmora://[::1]:8080"}, true},
      {{"a", "velmora://app"}, false},
      {{"velmora://app/page", "velmora://app"}, false},
      {{"velmora://user@app", "velmora://app"}, false},
      {{"VELMORA://app", "velmora://app"}, false},
      {{" velmora://app", "velmora://app"}, false},
      {{"velmora://app?x", "velmora://app"}, false},
      {{"velmora://", "velmora://app"}, false},
      {{"velmora://app", 1}, false},
      {{"velmora://app", "velmora://app", "velmora://app"}, false},
  };
  for (const auto& c : cases) {
    Deployment deployment = built_in_deployment().value();
    auto applied = apply_deployment_override(Json{{"launcherPageOrigins", c.origins}}.dump(), deployment);
    EXPECT_EQ(applied.ok(), c.accepted) << c.origins.dump();
    if (applied.ok()) {
      EXPECT_FALSE(deployment.launcherPageOrigins[1].ends_with('/')) << c.origins.dump();
    }
  }
}

// The mod catalog address is https only, also in an override: its error says so instead of offering loopback.
TEST(DeploymentValues, TheModCatalogErrorSaysWhatIsAllowed) {
  Deployment deployment = built_in_deployment().value();
  auto refused = apply_deployment_override(R"({"modCatalogUrl":"http://127.0.0.1"})", deployment);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "modCatalogUrl: нужен адрес вида https://host[:port][/путь] без имени пользователя, запроса и фрагмента, "
            "только https://");
  auto site = apply_deployment_override(R"({"siteOrigin":"ftp://127.0.0.1"})", deployment);
  ASSERT_FALSE(site.ok());
  EXPECT_NE(site.error().find("loopback"), std::string::npos);
}

}  // namespace
}  // namespace velmora
