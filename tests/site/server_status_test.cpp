#include "site/server_status.h"

#include <gtest/gtest.h>

#include <chrono>

#include "site/site_fixture.h"
#include "support/app_fixture.h"
#include "support/unresolvable_host.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

constexpr StatusLimits kQuick{.masterList = 5s, .probe = 500ms};

std::string describe(const std::vector<ServerStatus>& statuses) { return to_compact_json(status_records(statuses)); }

class ServerStatusAgainstSite : public SharedSiteTest {
 protected:
  void serve_list(const std::string& body) {
    site().add_fault({{"path", "/api/v1/servers/list"}, {"body", body}, {"contentType", "application/json"}});
  }
  std::string probe_address() { return "127.0.0.1:" + std::to_string(site().probe_port()); }
  int list_requests() {
    int count = 0;
    for (const Json& request : site().requests()) {
      if (request["target"].get<std::string>().starts_with("/api/v1/servers/list")) ++count;
    }
    return count;
  }
};

TEST_F(ServerStatusAgainstSite, ListedServersMatchByNormalisedAddressFirstEntryWinning) {
  serve_list(R"({"data":[
      {"serverIP":"bare.example:42420","players":"12","maxPlayers":50},
      {"serverIP":"ported.example","players":7,"maxPlayers":8},
      {"players":99},
      {"serverIP":"dup.example:5000","players":1,"maxPlayers":2},
      {"serverIP":"dup.example:5000","players":3,"maxPlayers":4},
      {"serverIP":"float.example:42420","players":12.0,"maxPlayers":"12a"}]})");
  const std::vector<StatusTarget> targets = {
      {"bare", "bare.example", true},         {"ported", "ported.example:42420", true},
      {"capital", "Bare.example", true},      {"dup", "dup.example:5000", true},
      {"float", "float.example", true},       {"absent", "absent.example", true},
  };
  EXPECT_EQ(describe(server_status(targets, site().origin(), kQuick)),
            R"([{"id":"bare","online":true,"players":12,"max":50},)"
            R"({"id":"ported","online":true,"players":7,"max":8},)"
            R"({"id":"capital","online":false,"players":null,"max":null},)"
            R"({"id":"dup","online":true,"players":1,"max":2},)"
            R"({"id":"float","online":true,"players":0,"max":0},)"
            R"({"id":"absent","online":false,"players":null,"max":null}])");
}

TEST_F(ServerStatusAgainstSite, TheSitesOwnListIsFetchedOnceWithTheLauncherAgent) {
  const std::vector<StatusTarget> targets = {{"main", probe_address(), true}, {"again", probe_address(), true}};
  EXPECT_EQ(describe(server_status(targets, site().origin(), kQuick)),
            R"([{"id":"main","online":true,"players":12,"max":60},{"id":"again","online":true,"players":12,"max":60}])");
  const Json requests = site().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["User-Agent"], "VelmoraLauncher/0.2.2");
}

TEST_F(ServerStatusAgainstSite, OnlyUnlistedServersMakeNoListRequest) {
  const std::vector<StatusTarget> targets = {{"a", probe_address(), false}, {"b", "127.0.0.1:1", false}};
  EXPECT_EQ(describe(server_status(targets, site().origin(), kQuick)),
            R"([{"id":"a","online":true,"players":null,"max":null},{"id":"b","online":false,"players":null,"max":null}])");
  EXPECT_EQ(list_requests(), 0);
}

TEST_F(ServerStatusAgainstSite, AnUnavailableListDropsListedServersButStillProbesTheOthers) {
  const Json faults[] = {
      {{"status", 503}},
      {{"body", "not json"}},
      {{"body", R"({"data":{"serverIP":"x"}})"}},
      {{"body", R"({"status":"ok"})"}},
      {{"cutAfterBytes", 1000}},
      {{"delayMs", 3000}},
  };
  const std::vector<StatusTarget> targets = {{"listed", probe_address(), true}, {"probed", probe_address(), false}};
  for (Json fault : faults) {
    site().reset();
    fault["path"] = "/api/v1/servers/list";
    site().add_fault(fault);
    EXPECT_EQ(describe(server_status(targets, site().origin(), {.masterList = 1500ms, .probe = 500ms})),
              R"([{"id":"probed","online":true,"players":null,"max":null}])")
        << fault.dump();
  }
}

TEST_F(ServerStatusAgainstSite, AProbeIsOnlineOnlyWithAFullFourByteAnswerInTime) {
  const std::pair<const char*, bool> modes[] = {
      {"answer", true}, {"silent", false}, {"close", false}, {"short", false}, {"reset", false}};
  for (const auto& [mode, online] : modes) {
    site().control(std::string("probe?mode=") + mode);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(probe_game_server(probe_address(), 500ms), online) << mode;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << mode;
  }
  EXPECT_FALSE(probe_game_server(test::kUnresolvableHost, 500ms));
  EXPECT_FALSE(probe_game_server("127.0.0.1:notaport", 500ms));
  EXPECT_FALSE(probe_game_server("127.0.0.1:1", 500ms));
}

// The list over the cap needs a site of its own, built with a 33 MiB list.
TEST(ServerStatusOverCap, AListOverThirtyTwoMebibytesIsUnavailable) {
  SubstituteSite big({"--master-list-bytes", std::to_string(33 * 1024 * 1024)});
  const std::string address = "127.0.0.1:" + std::to_string(big.probe_port());
  EXPECT_EQ(describe(server_status({{"main", address, true}}, big.origin(), {.masterList = 20s, .probe = 500ms})),
            "[]");
}

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

// Both commands through the program's own dispatch, with the catalog the site's deployment gives: the main server
// listed at the probe port with a relay at localhost, the test server probed directly.
TEST_F(ServerStatusAgainstSite, CommandsAnswerTheirRecordsForTheDeployedCatalog) {
  TempFolder root;
  const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + (root.path() / "config").string(),
                                                "XDG_DATA_HOME=" + (root.path() / "data").string(), "ProgramFiles=",
                                                "VELMORA_DEPLOYMENT=" + site().deployment_file().string()};
  auto status = run_launcher({"invoke", "server_status"}, environment);
  EXPECT_EQ(status.exitCode, 0) << status.err;
  EXPECT_EQ(status.out, R"([{"id":"main","online":true,"players":12,"max":60},)"
                        R"({"id":"test","online":true,"players":null,"max":null}])"
                        "\n");
  auto ping = run_launcher({"invoke", "ping_servers"}, environment);
  ASSERT_EQ(ping.exitCode, 0) << ping.err;
  const Json records = Json::parse(ping.out);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["id"], "main");
  EXPECT_GE(records[0]["direct"].get<int>(), 1);
  EXPECT_GE(records[0]["proxy"].get<int>(), 1);
  EXPECT_EQ(records[1]["id"], "test");
  EXPECT_GE(records[1]["direct"].get<int>(), 1);
  EXPECT_TRUE(records[1]["proxy"].is_null());
}

}  // namespace
}  // namespace velmora::test
