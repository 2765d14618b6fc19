// One ping_servers pass over 8 silent servers, in process, for bench/ping_servers.sh, which runs it in a network
// namespace of its own where no address answers an echo request: the servers are loopback addresses there.
// Usage: bench_ping_servers parallel | sequential   prints the milliseconds of one pass
//   parallel: the command's own pass (every address on a thread of its own)
//   sequential: the same 8 pings one after another, as the peer
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "site/ping_servers.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  std::vector<velmora::PingTarget> targets;
  for (int i = 1; i <= 8; ++i) targets.push_back({"s" + std::to_string(i), "127.0.0." + std::to_string(i + 1), std::nullopt});
  const auto start = std::chrono::steady_clock::now();
  if (mode == "parallel") {
    velmora::ping_all(targets);
  } else if (mode == "sequential") {
    for (const auto& target : targets) velmora::ping_address(target.direct);
  } else {
    std::fprintf(stderr, "usage: bench_ping_servers parallel | sequential\n");
    return 2;
  }
  std::printf("%.0f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
