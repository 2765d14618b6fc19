#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::platform {

// Splits "host:port" (or "[v6]:port") into the host without brackets and the port as decimal text; false when the
// port is not a number up to 65535 or the host is empty.
bool split_host_and_port(std::string_view address, std::string& host, std::string& port);

// Resolves "host:port" (or "[v6]:port") with the system resolver, connects to the first address within `limit`,
// writes `request` and reads exactly `replySize` bytes, each read and write also within `limit`. True only when
// every step succeeded; the connection is closed either way.
bool tcp_exchange(std::string_view address, std::span<const unsigned char> request, std::size_t replySize,
                  std::chrono::milliseconds limit);

// Runs the system's ping program (found on the search path) for one echo request with a wait of `waitSeconds`,
// and answers what it wrote on its standard output; nothing when it cannot be started. A ping that outlives its
// own wait by `grace` (a stuck name lookup) is killed and its output so far is answered.
std::optional<std::string> run_system_ping(const std::string& host, int waitSeconds = 2,
                                           std::chrono::milliseconds grace = std::chrono::seconds(3));

// The first executable regular file of that name in the folders of PATH.
std::optional<std::string> find_on_search_path(std::string_view program);

}  // namespace velmora::platform
