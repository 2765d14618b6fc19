#include "platform/network_probe.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "platform/windows/system_error.h"

namespace velmora::platform {
namespace {

bool sockets_ready() {
  static bool ready = false;
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    ready = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return ready;
}

struct Socket {
  SOCKET handle = INVALID_SOCKET;
  ~Socket() {
    if (handle != INVALID_SOCKET) ::closesocket(handle);
  }
};

struct AddressList {
  addrinfo* first = nullptr;
  ~AddressList() {
    if (first) ::freeaddrinfo(first);
  }
};

bool connect_within(SOCKET socket, const addrinfo& address, std::chrono::milliseconds limit) {
  u_long nonBlocking = 1;
  if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) return false;
  if (::connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
    WSAPOLLFD waiting{socket, POLLWRNORM, 0};
    if (::WSAPoll(&waiting, 1, static_cast<INT>(limit.count())) <= 0) return false;
    int failure = 0;
    int size = sizeof failure;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size) != 0 || failure != 0) {
      return false;
    }
  }
  u_long blocking = 0;
  return ::ioctlsocket(socket, FIONBIO, &blocking) == 0;
}

// A host text the ping program would read as one of its options is never handed to it (Windows' ping has no "--").
bool could_be_option(const std::string& host) { return host.empty() || host[0] == '-' || host[0] == '/'; }

}  // namespace

bool tcp_exchange(std::string_view address, std::span<const unsigned char> request, std::size_t replySize,
                  std::chrono::milliseconds limit) {
  std::string host, port;
  if (!sockets_ready() || !split_host_and_port(address, host, port)) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  AddressList addresses;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses.first) != 0 || !addresses.first) return false;
  const addrinfo& first = *addresses.first;
  Socket socket{::WSASocketW(first.ai_family, first.ai_socktype, first.ai_protocol, nullptr, 0,
                             WSA_FLAG_NO_HANDLE_INHERIT)};
  if (socket.handle == INVALID_SOCKET || !connect_within(socket.handle, first, limit)) return false;
  const DWORD each = static_cast<DWORD>(limit.count());
  if (::setsockopt(socket.handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&each), sizeof each) != 0 ||
      ::setsockopt(socket.handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&each), sizeof each) != 0) {
    return false;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    const int n = ::send(socket.handle, reinterpret_cast<const char*>(request.data() + sent),
                         static_cast<int>(request.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply(replySize, '\0');
  std::size_t got = 0;
  while (got < replySize) {
    const int n = ::recv(socket.handle, reply.data() + got, static_cast<int>(replySize - got), 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The folders of PATH (separated by ';'), and the program name with ".exe" where it has no extension.
std::optional<std::string> find_on_search_path(std::string_view program) {
  const wchar_t* path = ::_wgetenv(L"PATH");
  if (!path) return std::nullopt;
  std::filesystem::path name(wide(program));
  if (!name.has_extension()) name += L".exe";
  std::wstring_view folders(path);
  while (true) {
    const auto end = folders.find(L';');
    const std::wstring folder(folders.substr(0, end));
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return narrow(candidate.wstring());
      }
    }
    if (end == std::wstring_view::npos) return std::nullopt;
    folders.remove_prefix(end + 1);
  }
}

// Windows' ping: one echo request (-n 1) waiting `waitSeconds` (-w, in milliseconds). Its output is in the
// console's code page; the reply time and TTL the parser looks for are ASCII in every language.
std::optional<std::string> run_system_ping(const std::string& host, int waitSeconds, std::chrono::milliseconds grace) {
  if (could_be_option(host)) return std::nullopt;
  const auto program = find_on_search_path("ping");
  if (!program) return std::nullopt;
  auto child = spawn({std::filesystem::path(wide(*program)),
                      {"-n", "1", "-w", std::to_string(waitSeconds * 1000), host},
                      {},
                      OutputTarget::pipe(),
                      OutputTarget::nothing()});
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
