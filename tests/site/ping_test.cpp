/*
 * Tests turning the system ping program's output into a reply time, cutting the host out of a
 * server address, real pings through `ping_address`, concurrent pinging through `ping_all` with an
 * injected pinger, and behaviour when no ping program can be found. Times are whole milliseconds,
 * and nullopt means no usable reply.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/network_probe.h"
#include "site/ping_output.h"
#include "site/ping_servers.h"
#include "support/unresolvable_host.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(PingOutput, ReadsTheReplyTimeOfRealPingOutputs) {
  // A time is rounded to the nearest millisecond and is never below 1: 12.3 gives 12, 12.5 gives
  // 13, 0.045 and "<1ms" give 1. A value too large for 32 bits becomes 4294967295. Lines are
  // searched in order, so a reply line without a time is skipped for the next one. A number with
  // no digits or with two points gives nullopt.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      // iputils on Linux
      {"PING 10.0.0.1 (10.0.0.1) 56(84) bytes of data.\n"
       "64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=12.3 ms\n\n"
       "--- 10.0.0.1 ping statistics ---\n"
       "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n"
       "rtt min/avg/max/mdev = 12.345/12.345/12.345/0.000 ms\n",
       12},
      {"64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms\n", 1},
      {"64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=12.5 ms\n", 13},
      {"64 bytes from 10.0.0.1: icmp_seq=1 ttl=57 time=99999999999 ms\n", 4294967295u},
      // no reply, unknown host (iputils writes the latter to standard error: nothing on the output)
      {"PING 192.0.2.1 (192.0.2.1) 56(84) bytes of data.\n\n"
       "--- 192.0.2.1 ping statistics ---\n"
       "1 packets transmitted, 0 received, 100% packet loss, time 0ms\n",
       std::nullopt},
      {"From 10.0.0.254 icmp_seq=1 Time to live exceeded\n", std::nullopt},
      {"", std::nullopt},
      // Windows, English and Russian (the Cyrillic letters arrive in the console's code page)
      {"Reply from 10.0.0.1: bytes=32 time<1ms TTL=128\r\n", 1},
      {"Reply from 10.0.0.1: bytes=32 time=7ms TTL=57\r\n", 7},
      {"\xce\xf2\xe2\xe5\xf2 \xee\xf2 10.0.0.1: \xf7\xe8\xf1\xeb\xee \xe1\xe0\xe9\xf2=32 "
       "\xe2\xf0\xe5\xec\xff=12\xec\xf1 TTL=57\r\n",
       12},
      {"Reply from 10.0.0.1: TTL expired in transit.\r\nReply from 10.0.0.2: bytes=32 time=3ms TTL=60\r\n", 3},
      {"Request timed out.\r\n", std::nullopt},
      // the token after the TTL wins over the one before, and only the first TTL token of a line counts
      {"x time=5 ttl=1 time=9", 9},
      {"x time=5 ttl=1 nothing", 5},
      {"ttl=1 time=", std::nullopt},
      {"time=1.2.3 ttl=5", std::nullopt},
      {"time=. ttl=5", std::nullopt},
      {"ttl=64 time=.5", 1},
  };
  for (const auto& [output, expected] : cases) {
    EXPECT_EQ(ping_time_from_output(output), expected) << output;
  }
}

// The host is cut at the first colon, so an IPv6 address gives its first group and "::1" gives an
// empty host.
TEST(PingOutput, HostIsTheAddressUpToItsFirstColon) {
  EXPECT_EQ(ping_host("203.0.113.20:9020"), "203.0.113.20");
  EXPECT_EQ(ping_host("example.org"), "example.org");
  EXPECT_EQ(ping_host("2001:db8::1"), "2001");
  EXPECT_EQ(ping_host("::1"), "");
}

// Only the loopback IPv4 address is expected to answer, with at least 1 ms. IPv6 literals,
// bracketed or not, and an unresolvable host give nullopt.
TEST(PingServers, ARealPingOfLoopbackGivesATimeAndAnIpv6LiteralGivesNull) {
  EXPECT_GE(ping_address("127.0.0.1:42420").value_or(0), 1u);
  EXPECT_EQ(ping_address("[::1]:42420"), std::nullopt);
  EXPECT_EQ(ping_address("::1"), std::nullopt);
  EXPECT_EQ(ping_address(test::kUnresolvableHost), std::nullopt);
}

// Three direct addresses and two relays make five pinger calls. A peak of five running at once,
// and a total under 900 ms against five 300 ms sleeps, both show that the pings run in parallel.
// Each time is the address length, so "aaa" gives 3 and "relay" gives 5.
TEST(PingServers, AllAddressesArePingedAtOnceAndNoRelayMeansNoSecondPing) {
  std::mutex lock;
  std::vector<std::string> asked;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  auto slow = [&](const std::string& address) -> std::optional<std::uint32_t> {
    const int now = ++running;
    // Raises `most` to `now` unless a larger value is already stored. When the exchange fails,
    // `seen` is reloaded and compared again.
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    {
      std::lock_guard guard(lock);
      asked.push_back(address);
    }
    std::this_thread::sleep_for(300ms);
    --running;
    if (address == "silent") return std::nullopt;
    return static_cast<std::uint32_t>(address.size());
  };
  // Each target is an id, a direct address and an optional relay. Target "b" has no relay, so its
  // proxy is null without a second call. The "silent" address makes the direct time for "c" null.
  const std::vector<PingTarget> targets = {
      {"a", "aaa", std::string("relay")}, {"b", "bb", std::nullopt}, {"c", "silent", std::string("c")}};
  const auto started = std::chrono::steady_clock::now();
  const auto records = ping_all(targets, slow);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
  EXPECT_EQ(most.load(), 5);
  EXPECT_EQ(asked.size(), 5u);
  EXPECT_EQ(to_compact_json(ping_records(records)),
            R"([{"id":"a","direct":3,"proxy":5},{"id":"b","direct":2,"proxy":null},)"
            R"({"id":"c","direct":null,"proxy":1}])");
}

TEST(PingServers, AMissingPingProgramGivesNothing) {
  const std::string saved = getenv("PATH") ? getenv("PATH") : "";
  // With `PATH` pointing at a folder that does not exist, the ping program cannot be found. `PATH`
  // is restored before the checks, so a failed assertion cannot leave it changed.
  setenv("PATH", "/nonexistent-folder", 1);
  const auto output = platform::run_system_ping("127.0.0.1");
  const auto time = ping_address("127.0.0.1");
  setenv("PATH", saved.c_str(), 1);
  // A missing program gives nullopt for both the raw output and the parsed time, not an error.
  EXPECT_EQ(output, std::nullopt);
  EXPECT_EQ(time, std::nullopt);
}

}  // namespace
}  // namespace velmora
