#include <gtest/gtest.h>

#include "base/json.h"
#include "core/catalog.h"
#include "core/deployment.h"
#include "core/settings.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

std::vector<ServerConfig> built_in_servers() { return load_deployment(std::nullopt).value().servers; }

TEST(Catalog, BuiltInCatalogHasMainThenRestrictedTest) {
  auto servers = built_in_servers();
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].id, "main");
  EXPECT_TRUE(servers[0].proxyAddress.has_value());
  EXPECT_TRUE(servers[0].listed);
  EXPECT_EQ(servers[0].modsFolder->size(), 33u);
  EXPECT_EQ(servers[1].id, "test");
  EXPECT_TRUE(servers[1].restricted);
  EXPECT_TRUE(servers[1].modsPassword);
  EXPECT_TRUE(servers[1].address.ends_with(":9020"));
}

TEST(Catalog, InvalidEntriesAreRefusedWithTheParsersText) {
  const char* invalid[] = {
      R"([{"id":"a","name":"A","address":"h"}])",                      // restricted is required
      R"([{"id":"a","name":"A","address":"h","restricted":"no"}])",    // wrong type
      R"([{"id":"a","name":"A","address":null,"restricted":false}])",  // address may not be null
      R"({"id":"a"})",
      R"([1])",
      "[",
  };
  for (const char* text : invalid) {
    auto parsed = parse_catalog(std::string_view(text));
    EXPECT_FALSE(parsed.ok()) << text;
    if (!parsed.ok()) {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
  auto minimal = parse_catalog(std::string_view(R"([{"id":"a","name":"A","address":"h","restricted":false,
                                                    "proxyAddress":null,"modsArchive":null}])"));
  ASSERT_TRUE(minimal.ok());
  EXPECT_FALSE(minimal->front().proxyAddress);
  EXPECT_FALSE(minimal->front().modsPassword);
}

TEST(Catalog, AccessAndAddressRules) {
  auto servers = built_in_servers();
  const ServerConfig& main = servers[0];
  const ServerConfig& test = servers[1];

  Settings s;
  EXPECT_TRUE(has_access(main, s));
  EXPECT_TRUE(has_access(test, s));
  s.serverAccess = {{"test", false}, {"main", false}};
  EXPECT_FALSE(has_access(test, s));
  EXPECT_TRUE(has_access(main, s));  // an unrestricted server ignores the override
  s.serverAccess = {{"test", true}};
  EXPECT_TRUE(has_access(test, s));

  Settings relay;
  relay.useProxy = true;
  EXPECT_EQ(effective_address(main, relay), *main.proxyAddress);
  EXPECT_EQ(direct_address(main, relay), main.address);
  EXPECT_EQ(effective_address(test, relay), test.address);

  relay.serverAddresses = {{"main", "override:1"}};
  EXPECT_EQ(effective_address(main, relay), "override:1");
  EXPECT_EQ(direct_address(main, relay), "override:1");
}

TEST(Catalog, StartUpSelection) {
  auto servers = built_in_servers();
  struct Case {
    std::string stored;
    std::map<std::string, bool> access;
    std::string expected;
  };
  const Case cases[] = {
      {"test", {}, "test"},
      {"test", {{"test", false}}, "main"},
      {"gone", {}, "main"},
      {"main", {{"test", false}}, "main"},
  };
  for (const Case& c : cases) {
    Settings s;
    s.selectedServer = c.stored;
    s.serverAccess = c.access;
    correct_selected_server(servers, s);
    EXPECT_EQ(s.selectedServer, c.expected) << c.stored;
  }
  std::vector<ServerConfig> onlyRestricted = {servers[1]};
  Settings closed;
  closed.selectedServer = "gone";
  closed.serverAccess = {{"test", false}};
  correct_selected_server(onlyRestricted, closed);
  EXPECT_EQ(closed.selectedServer, "gone");
}

TEST(SelectServer, RelayChoiceIsOneGlobalSwitch) {
  test::AppFixture fixture;
  Json view = fixture.call_ok("select_server", R"({"id":"main","proxy":true})");
  EXPECT_EQ(view["settings"]["useProxy"], true);
  EXPECT_EQ(view["servers"][0]["address"], view["servers"][0]["proxyAddress"]);

  view = fixture.call_ok("select_server", R"({"id":"test","proxy":false})");
  EXPECT_EQ(view["settings"]["selectedServer"], "test");
  EXPECT_EQ(view["settings"]["useProxy"], true);
  EXPECT_EQ(view["servers"][0]["address"], view["servers"][0]["proxyAddress"]);
  EXPECT_EQ(view["servers"][1]["address"], view["servers"][1]["directAddress"]);

  std::string before = test::read_text(fixture.settings_file());
  std::filesystem::remove(fixture.settings_file());
  fixture.call_ok("select_server", R"({"id":"test","proxy":false})");
  EXPECT_EQ(test::read_text(fixture.settings_file()), before);  // the same selection still saves
}

TEST(SelectServer, RefusalsLeaveSettingsAndFileUntouched) {
  Settings closed;
  closed.serverAccess = {{"test", false}};
  test::AppFixture fixture(closed);
  EXPECT_EQ(fixture.call("select_server", R"({"id":"test","proxy":true})").json,
            R"({"code":"no_access","message":"Нет доступа к этому серверу"})");
  EXPECT_EQ(fixture.call("select_server", R"({"id":"Main","proxy":true})").json,
            R"({"code":"unknown_server","message":"Такого сервера нет"})");
  EXPECT_FALSE(std::filesystem::exists(fixture.settings_file()));
  EXPECT_EQ(fixture.app().settings.copy(), closed);
  Json view = fixture.call_ok("get_state");
  EXPECT_EQ(view["servers"][1]["access"], false);
}

TEST(SetServerPassword, StoresRemovesAndNeverShowsThePassword) {
  test::AppFixture fixture;
  Json view = fixture.call_ok("set_server_password", R"({"id":"test","password":" секрет "})");
  EXPECT_EQ(view["servers"][0]["hasPassword"], false);
  EXPECT_EQ(view["servers"][1]["hasPassword"], true);
  EXPECT_EQ(to_compact_json(view).find("секрет"), std::string::npos);
  EXPECT_EQ(fixture.app().settings.copy().serverPasswords.at("test"), " секрет ");  // stored exactly as sent

  fixture.call_ok("set_server_password", R"({"id":"elsewhere","password":"x"})");
  EXPECT_EQ(fixture.app().settings.copy().serverPasswords.count("elsewhere"), 1u);

  view = fixture.call_ok("set_server_password", R"({"id":"test","password":""})");
  EXPECT_EQ(view["servers"][1]["hasPassword"], false);
  std::filesystem::remove(fixture.settings_file());
  fixture.call_ok("set_server_password", R"({"id":"test","password":""})");  // nothing to remove, still saves
  EXPECT_TRUE(std::filesystem::exists(fixture.settings_file()));
}

TEST(Deployment, OverrideFileIsCheckedMemberByMember) {
  test::TempFolder folder;
  const auto file = folder.path() / "deployment.json";
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"siteOrigin":"http://127.0.0.1:8080/"})", true},
      {R"({"siteOrigin":"http://example.org"})", false},
      {R"({"siteOrigin":"https://example.org","colour":"red"})", false},
      {R"({"servers":[{"id":"x","name":"X","address":"127.0.0.1:1","restricted":false}]})", true},
      {R"({"servers":[{"id":"x"}]})", false},
      {R"({"launcherPageOrigins":["a"]})", false},
      {"{", false},
  };
  for (const Case& c : cases) {
    test::write_text(file, c.text);
    auto deployment = load_deployment(file);
    EXPECT_EQ(deployment.ok(), c.accepted) << c.text;
  }
  test::write_text(file, R"({"siteOrigin":"http://127.0.0.1:8080/"})");
  EXPECT_EQ(load_deployment(file)->siteOrigin, "http://127.0.0.1:8080");
  EXPECT_EQ(load_deployment(file)->updateEndpoint(), "http://127.0.0.1:8080/launcher/latest.json");
  EXPECT_FALSE(load_deployment(folder.path() / "missing.json").ok());
}

// Plain http only to the machine itself: the host is parsed out of the origin and compared, not the text's start.
TEST(Deployment, OriginsAreParsedAndPlainHttpOnlyReachesLoopback) {
  struct Case {
    const char* origin;
    bool accepted;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", true},
      {"http://127.5.6.7", true},
      {"http://localhost:1", true},
      {"http://[::1]:8080/", true},
      {"https://velmora.example", true},
      {"https://velmora.example:8443", true},
      {"http://127.0.0.1@evil.example", false},
      {"http://localhost.evil.example", false},
      {"http://127.evil.example", false},
      {"http://127.0.0.1.evil.example", false},
      {"http://128.0.0.1", false},
      {"http://127.0.0.256", false},
      {"http://localhost:99999", false},
      {"http://localhost:", false},
      {"https://", false},
      {"http://", false},
      {"https://velmora.example/path", false},
      {"https://velmora.example?x=1", false},
      {"https://user@velmora.example", false},
      {"https://[::1", false},
      {"ftp://127.0.0.1", false},
      {"HTTP://127.0.0.1", false},
  };
  for (const Case& c : cases) {
    Deployment deployment = built_in_deployment().value();
    const std::string before = deployment.siteOrigin;
    auto applied = apply_deployment_override(Json{{"siteOrigin", c.origin}}.dump(), deployment);
    EXPECT_EQ(applied.ok(), c.accepted) << c.origin;
    if (!c.accepted) {
      EXPECT_EQ(deployment.siteOrigin, before) << c.origin;
    }
  }
  // The mod catalog is an https page, which may have a path, and never plain http.
  Deployment deployment = built_in_deployment().value();
  EXPECT_TRUE(apply_deployment_override(R"({"modCatalogUrl":"https://mods.example/list"})", deployment).ok());
  EXPECT_FALSE(apply_deployment_override(R"({"modCatalogUrl":"http://127.0.0.1"})", deployment).ok());
  EXPECT_FALSE(apply_deployment_override(R"({"modCatalogUrl":"https://a@b.example"})", deployment).ok());
}

}  // namespace
}  // namespace velmora
