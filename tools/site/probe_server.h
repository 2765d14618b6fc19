#pragma once

#include <functional>
#include <string>

namespace site {

// The game server's TCP port as the launcher's status probe sees it: 8 bytes in (00 00 00 04 08 0F 52 00),
// 4 bytes back. `mode` is asked for each connection: "answer", "silent" (reads, never answers), "close"
// (closes at once), "short" (answers 3 bytes and closes) or "reset" (reads the packet and resets the connection).
class ProbeServer {
 public:
  // Listens on 127.0.0.1; port 0 takes any free port. Throws std::runtime_error when it cannot.
  ProbeServer(int port, std::function<std::string()> mode);
  ProbeServer(const ProbeServer&) = delete;
  ProbeServer& operator=(const ProbeServer&) = delete;

  int port() const { return port_; }
  // Serves connections on a background thread for the rest of the process.
  void start();

 private:
  int listener_ = -1;
  int port_ = 0;
  std::function<std::string()> mode_;
};

}  // namespace site
