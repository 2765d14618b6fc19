#include "platform/network_probe.h"

namespace velmora::platform {

bool split_host_and_port(std::string_view address, std::string& host, std::string& port) {
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view hostPart = address.substr(0, colon);
  const std::string_view portPart = address.substr(colon + 1);
  if (portPart.empty() || portPart.size() > 5) return false;
  unsigned value = 0;
  for (char c : portPart) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return false;
  if (hostPart.size() >= 2 && hostPart.front() == '[' && hostPart.back() == ']') {
    hostPart = hostPart.substr(1, hostPart.size() - 2);
  }
  if (hostPart.empty()) return false;
  host.assign(hostPart);
  port = std::to_string(value);
  return true;
}

}  // namespace velmora::platform
