// One ping_servers pass over 8 servers at reserved addresses nothing answers, in process, for bench/ping_servers.sh.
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
  for (int i = 1; i <= 8; ++i) targets.push_back({"s" + std::to_string(i), "240.0.0." + std::to_string(i), std::nullopt});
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
