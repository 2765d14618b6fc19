#include "probe_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace site {
namespace {

constexpr unsigned char kProbePacket[8] = {0x00, 0x00, 0x00, 0x04, 0x08, 0x0F, 0x52, 0x00};
constexpr unsigned char kProbeAnswer[4] = {0x00, 0x00, 0x00, 0x00};

bool read_exactly(int socket, unsigned char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = recv(socket, buffer + done, size - done, 0);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void serve_connection(int socket, const std::string& mode) {
  timeval limit{30, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  unsigned char packet[8];
  if (mode != "close" && read_exactly(socket, packet, sizeof packet)) {
    if (mode == "answer" && std::memcmp(packet, kProbePacket, sizeof packet) == 0) {
      send(socket, kProbeAnswer, sizeof kProbeAnswer, MSG_NOSIGNAL);
    } else if (mode == "short") {
      send(socket, kProbeAnswer, sizeof kProbeAnswer - 1, MSG_NOSIGNAL);
      close(socket);
      return;
    } else if (mode == "reset") {
      // A zero linger time makes the close send a reset instead of an orderly end.
      linger abort{1, 0};
      setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      close(socket);
      return;
    }
    unsigned char rest;
    while (recv(socket, &rest, 1, 0) > 0) {
    }
  }
  close(socket);
}

}  // namespace

ProbeServer::ProbeServer(int port, std::function<std::string()> mode) : mode_(std::move(mode)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error(std::string("probe: socket: ") + std::strerror(errno));
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 64) != 0) {
    throw std::runtime_error(std::string("probe: порт занят: ") + std::strerror(errno));
  }
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

void ProbeServer::start() {
  std::thread([this] {
    for (;;) {
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      std::thread(serve_connection, connection, mode_()).detach();
    }
  }).detach();
}

}  // namespace site
