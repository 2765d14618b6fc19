#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "site/http_client.h"
#include "site/site_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

int status_of(const std::string& url) {
  auto response = http_get({url, {}, {.body = OverallDeadline(20s), .connect = 5s}});
  if (!response) throw std::runtime_error(url + ": " + response.error());
  return response->status();
}

// Fault parameters out of their range are refused with 400; the site keeps serving.
TEST(SubstituteSiteFaults, OutOfRangeParametersAreRefusedAndTheSiteLivesOn) {
  test::SubstituteSite site;
  const char* refused[] = {
      R"({"endless":true,"chunkBytes":-1})",
      R"({"chunkBytes":0})",
      R"({"chunkBytes":1e300})",
      R"({"cutAfterBytes":-5})",
      R"({"stallAfterBytes":18446744073709551615})",
      R"({"delayMs":-1})",
      R"({"delayMs":999999999})",
      R"({"status":42})",
      R"({"times":0})",
      R"({"chunkDelayMs":1.5})",
  };
  for (const char* fault : refused) {
    EXPECT_EQ(status_of(site.origin() + "/rules?fault=" + test::url_encoded(fault)), 400) << fault;
  }
  EXPECT_EQ(status_of(site.origin() + "/rules?fault=" + test::url_encoded(R"({"chunkBytes":100,"status":503})")), 503);
  EXPECT_EQ(status_of(site.origin() + "/rules"), 200);
}

// Connections held open without a request must not keep a normal request waiting for a free thread.
TEST(SubstituteSiteFaults, IdleConnectionsLeaveTheSiteResponsive) {
  test::SubstituteSite site;
  const int port = std::stoi(site.origin().substr(site.origin().rfind(':') + 1));
  std::vector<int> idle;
  for (int i = 0; i < 60; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    idle.push_back(fd);
  }
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(status_of(site.origin() + "/rules"), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  for (int fd : idle) ::close(fd);
}

}  // namespace
}  // namespace velmora
