#include "platform/network_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/process.h"

namespace velmora::platform {
namespace {

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

struct AddressList {
  addrinfo* first = nullptr;
  ~AddressList() {
    if (first) ::freeaddrinfo(first);
  }
};

timeval to_timeval(std::chrono::milliseconds limit) {
  return {static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>((limit.count() % 1000) * 1000)};
}

bool connect_within(int fd, const addrinfo& address, std::chrono::milliseconds limit) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return false;
    pollfd waiting{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&waiting, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    int failure = 0;
    socklen_t size = sizeof failure;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) return false;
  }
  return ::fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

bool tcp_exchange(std::string_view address, std::span<const unsigned char> request, std::size_t replySize,
                  std::chrono::milliseconds limit) {
  std::string host, port;
  if (!split_host_and_port(address, host, port)) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  AddressList addresses;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses.first) != 0 || !addresses.first) return false;
  const addrinfo& first = *addresses.first;

  Socket socket{::socket(first.ai_family, first.ai_socktype | SOCK_CLOEXEC, first.ai_protocol)};
  if (socket.fd < 0 || !connect_within(socket.fd, first, limit)) return false;
  const timeval each = to_timeval(limit);
  if (::setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &each, sizeof each) != 0 ||
      ::setsockopt(socket.fd, SOL_SOCKET, SO_SNDTIMEO, &each, sizeof each) != 0) {
    return false;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(socket.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply(replySize, '\0');
  std::size_t got = 0;
  while (got < replySize) {
    const ssize_t n = ::recv(socket.fd, reply.data() + got, replySize - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> find_on_search_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view folders(path);
  while (true) {
    const auto end = folders.find(':');
    std::string folder(folders.substr(0, end));
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + std::string(program);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(end + 1);
  }
}

std::optional<std::string> run_system_ping(const std::string& host, int waitSeconds, std::chrono::milliseconds grace) {
  const auto program = find_on_search_path("ping");
  if (!program) return std::nullopt;
  // "--" ends the options, so a host text can never be read as one.
  auto child = spawn({*program, {"-c", "1", "-W", std::to_string(waitSeconds), "--", host}, {},
                      OutputTarget::pipe(), OutputTarget::nothing()});
  if (!child) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds) + grace;
  while (!child->try_wait()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      child->kill();
      child->wait();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return child->read_output();
}

}  // namespace velmora::platform
