#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "site/http_client.h"
#include "site/site_fixture.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::SharedSiteTest;
using Clock = std::chrono::steady_clock;

using HttpClient = SharedSiteTest;

// Room enough for every answer of the substitute site on a loaded machine.
const HttpLimits kLimits{.body = OverallDeadline(20s), .connect = 5s};

std::string with_fault(const std::string& url, const Json& fault) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "fault=" + test::url_encoded(to_compact_json(fault));
}

std::string archive_url(test::SubstituteSite& site) {
  return site.deployment()["servers"][0]["modsArchive"].get<std::string>();
}

// A loopback port whose listener never accepts and whose queue is full, so that a further connection attempt is
// never answered: the connect limit has to end it.
class UnansweredPort {
 public:
  UnansweredPort() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 0);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < 4; ++i) {
      int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(filler);
    }
  }
  ~UnansweredPort() {
    for (int filler : fillers_) close(filler);
    close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// A port that nothing listens on.
int closed_port() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

Result<std::string, std::string> fetch(const HttpRequest& request) {
  auto response = http_get(request);
  if (!response) return err(std::move(response).error());
  return response->read_up_to(std::size_t(1) << 30);
}

TEST_F(HttpClient, ReadsALargeBodyInPiecesUpToItsAnnouncedLength) {
  auto response = http_get({site().origin() + "/api/v1/servers/list", {}, kLimits});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status(), 200);
  const auto announced = response->header("content-length");
  ASSERT_TRUE(announced);

  std::size_t total = 0;
  std::size_t pieces = 0;
  char buffer[8192];
  for (;;) {
    auto got = response->read(buffer);
    ASSERT_TRUE(got) << got.error();
    if (*got == 0) break;
    EXPECT_LE(*got, sizeof buffer);
    total += *got;
    ++pieces;
  }
  EXPECT_EQ(std::to_string(total), *announced);
  EXPECT_GT(pieces, 100u);
  auto after = response->read(buffer);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, 0u);
}

TEST_F(HttpClient, StopsAtAByteCountAndLeavesTheRestUnread) {
  auto response = http_get({site().origin() + "/api/v1/servers/list", {}, kLimits});
  ASSERT_TRUE(response) << response.error();
  auto head = response->read_up_to(100);
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->size(), 100u);
  EXPECT_TRUE(head->starts_with("{\"status\":\"ok\",\"data\":["));
}

TEST_F(HttpClient, RangeRequestsGivePartialContentWithTheirHeaders) {
  auto tail = http_get({archive_url(site()), {{"Range", "bytes=-65557"}}, kLimits});
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ(tail->status(), 206);
  const auto range = tail->header("CONTENT-RANGE");
  ASSERT_TRUE(range);
  const std::size_t total = std::stoul(range->substr(range->rfind('/') + 1));
  auto whole = tail->read_up_to(65557);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->size(), total);  // the demo archive is smaller than the tail request

  auto middle = http_get({archive_url(site()), {{"Range", "bytes=10-19"}}, kLimits});
  ASSERT_TRUE(middle) << middle.error();
  EXPECT_EQ(middle->header("Content-Range"), "bytes 10-19/" + std::to_string(total));
  auto piece = middle->read_up_to(1000);
  ASSERT_TRUE(piece);
  EXPECT_EQ(*piece, whole->substr(10, 10));
}

TEST_F(HttpClient, SendsOnlyTheHeadersItIsGiven) {
  auto body = fetch({site().origin() + "/rules", {{"X-Server-Password", "пароль"}, {"Range", "bytes=0-"}}, kLimits});
  ASSERT_TRUE(body) << body.error();
  const Json last = site().requests().back();
  EXPECT_EQ(last["headers"]["X-Server-Password"], "пароль");
  EXPECT_EQ(last["headers"]["Range"], "bytes=0-");
  EXPECT_FALSE(last["headers"].contains("User-Agent"));
}

TEST_F(HttpClient, EveryRedirectStatusWithALocationIsFollowed) {
  const std::string target = site().origin() + "/articles/api/list?lang=ru&n=1";
  for (int status : {300, 301, 302, 303, 305, 307, 308}) {
    // The redirecting answer itself carries a 404 body with an envelope; only the final answer counts.
    auto response = http_get(
        {with_fault(site().origin() + "/articles/api/view?id=0&lang=ru", {{"status", status}, {"headers", {{"Location", target}}}}), {}, kLimits});
    ASSERT_TRUE(response) << status << ": " << response.error();
    EXPECT_EQ(response->status(), 200) << status;
    EXPECT_NE(response->read_up_to(100000).value().find("\"ok\":true"), std::string::npos) << status;
  }
}

TEST_F(HttpClient, AnOriginBoundHeaderNeverFollowsARedirectToAnotherOrigin) {
  const std::string port = site().origin().substr(site().origin().rfind(':') + 1);
  struct Case {
    std::string location;
    bool sent;
  };
  const Case cases[] = {{site().origin() + "/rules", true},               // same origin
                        {"/rules", true},                                 // relative
                        {"http://localhost:" + port + "/rules", false}};  // another host, same server
  for (const Case& c : cases) {
    site().reset();
    auto body = fetch({with_fault(site().origin() + "/wiki/api/index?lang=ru", {{"status", 302}, {"headers", {{"Location", c.location}}}}),
                       {{"X-Server-Password", "secret", true}, {"Range", "bytes=0-"}}, kLimits});
    ASSERT_TRUE(body) << c.location << ": " << body.error();
    const Json requests = site().requests();
    ASSERT_EQ(requests.size(), 2u) << c.location;
    EXPECT_EQ(requests[0]["headers"]["X-Server-Password"], "secret");
    EXPECT_EQ(requests[1]["headers"].contains("X-Server-Password"), c.sent) << c.location;
    EXPECT_EQ(requests[1]["headers"]["Range"], "bytes=0-") << c.location;
  }
}

TEST_F(HttpClient, AnErrorStatusIsAnAnswerForTheCallerToJudge) {
  auto response = http_get({site().origin() + "/articles/api/view?id=0&lang=ru", {}, kLimits});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status(), 404);
  EXPECT_TRUE(is_error_status(response->status()));
  EXPECT_FALSE(is_error_status(206));
  EXPECT_NE(http_status_text(404).find("404"), std::string::npos);
  auto body = response->read_up_to(1000);
  ASSERT_TRUE(body);
  EXPECT_NE(body->find("\"ok\":false"), std::string::npos);
}

TEST_F(HttpClient, TransportFailuresAreTheClientsOwnTexts) {
  struct Case {
    const char* name;
    std::string url;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing listens", "http://127.0.0.1:" + std::to_string(closed_port()) + "/", "Не удалось подключиться к серверу"},
      {"not a web address", "ftp://127.0.0.1/file.zip", "Неверный адрес"},
      {"redirect loop", with_fault(site().origin() + "/rules", {{"redirectLoop", true}}), "Слишком много перенаправлений"},
      {"connection cut in the body", with_fault(site().origin() + "/rules", {{"cutAfterBytes", 100}}),
       "Соединение с сервером оборвалось"},
      // Not an empty answer: there is no answer at all.
      {"connection cut in the headers", with_fault(site().origin() + "/rules", {{"cutInHeaders", true}}),
       std::string(kBrokenAnswerText)},
      {"TLS to a plain server", "https://127.0.0.1:" + site().origin().substr(site().origin().rfind(':') + 1) + "/",
       "Не удалось установить защищённое соединение"},
  };
  for (const Case& c : cases) {
    const auto started = Clock::now();
    auto body = fetch({c.url, {}, {.body = OverallDeadline(10s), .connect = 5s}});
    ASSERT_FALSE(body) << c.name;
    EXPECT_TRUE(body.error().starts_with(c.expected)) << c.name << ": " << body.error();
    EXPECT_LT(Clock::now() - started, 3s) << c.name;
  }
}

TEST_F(HttpClient, ConnectLimitEndsAConnectionThatIsNeverAccepted) {
  UnansweredPort port;
  const auto started = Clock::now();
  auto response = http_get({"http://127.0.0.1:" + std::to_string(port.port()) + "/", {}, {.body = OverallDeadline(10s), .connect = 300ms}});
  const auto took = Clock::now() - started;
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().starts_with("Не удалось подключиться к серверу за отведённое время")) << response.error();
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 3s);
}

TEST_F(HttpClient, ReadLimitEndsAStallButNotASlowSteadyBody) {
  struct Case {
    const char* name;
    Json fault;
    bool completes;
  };
  const Case cases[] = {
      {"stall inside the body", {{"stallAfterBytes", 1000}, {"stallMs", 5000}}, false},
      {"stall before the headers", {{"delayMs", 5000}}, false},
      {"stall before the body", {{"bodyDelayMs", 5000}}, false},
      {"steady trickle", {{"chunkBytes", 400}, {"chunkDelayMs", 100}}, true},
  };
  for (const Case& c : cases) {
    const auto started = Clock::now();
    auto body = fetch({with_fault(site().origin() + "/rules", c.fault), {}, {.body = OverallDeadline(20s), .stall = 400ms}});
    const auto took = Clock::now() - started;
    if (c.completes) {
      ASSERT_TRUE(body) << c.name << ": " << body.error();
      EXPECT_GT(took, 400ms) << c.name;
    } else {
      ASSERT_FALSE(body) << c.name;
      EXPECT_TRUE(body.error().starts_with("Сервер не передавал данные дольше 400 мс")) << c.name << ": " << body.error();
      EXPECT_LT(took, 3s) << c.name;
    }
  }
}

TEST_F(HttpClient, ACallerThatPausesBetweenReadsIsNoStall) {
  auto response = http_get({site().origin() + "/api/v1/servers/list", {}, {.body = OverallDeadline(20s), .stall = 300ms}});
  ASSERT_TRUE(response) << response.error();
  char buffer[4096];
  for (int pause = 0; pause < 3; ++pause) {
    auto got = response->read(buffer);
    ASSERT_TRUE(got) << got.error();
    std::this_thread::sleep_for(500ms);
  }
  auto rest = response->read_up_to(std::size_t(1) << 30);
  EXPECT_TRUE(rest) << rest.error();
}

TEST_F(HttpClient, OverallLimitCutsABodyThatNeverEnds) {
  const auto started = Clock::now();
  auto body = fetch({with_fault(site().origin() + "/rules", {{"endless", true}}), {}, {.body = OverallDeadline(700ms), .stall = 5s}});
  const auto took = Clock::now() - started;
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), "Сервер не ответил за 700 мс");
  EXPECT_GE(took, 650ms);
  EXPECT_LT(took, 3s);
}

TEST_F(HttpClient, EveryReadAfterAFailureRepeatsIt) {
  auto response = http_get({with_fault(site().origin() + "/rules", {{"cutAfterBytes", 10}}), {}, kLimits});
  ASSERT_TRUE(response) << response.error();
  auto first = response->read_up_to(100000);
  ASSERT_FALSE(first);
  char buffer[16];
  auto again = response->read(buffer);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), first.error());
}

// A certificate for 127.0.0.1 made for this run (PEM files `site.pem` and `site.key` in `folder`).
void make_loopback_certificate(const std::filesystem::path& folder) {
  auto openssl = platform::spawn({"/usr/bin/openssl",
                                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                   "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                   "subjectAltName=IP:127.0.0.1", "-keyout", (folder / "site.key").string(), "-out",
                                   (folder / "site.pem").string()},
                                  folder, platform::OutputTarget::nothing(), platform::OutputTarget::nothing()});
  ASSERT_TRUE(openssl) << openssl.error();
  ASSERT_EQ(openssl->wait(), 0);
}

TEST(HttpClientOverTls, ARedirectFromHttpsToPlainHttpIsRefusedBeforeAnyRequestIsSent) {
  test::TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(make_loopback_certificate(folder.path()));
  const std::string certificate = (folder.path() / "site.pem").string();
  test::SubstituteSite secure({"--tls-cert", certificate, "--tls-key", (folder.path() / "site.key").string()});
  test::SubstituteSite plain;
  ASSERT_TRUE(secure.origin().starts_with("https://127.0.0.1:")) << secure.origin();

  // The site's own certificate is checked: unknown to the system, trusted when the test names it.
  EXPECT_FALSE(fetch({secure.origin() + "/rules", {}, kLimits}));
  auto rules = fetch({secure.origin() + "/rules", {}, kLimits, certificate});
  ASSERT_TRUE(rules) << rules.error();

  const std::string secureTarget = secure.origin() + "/rules";
  auto secureToSecure = fetch(
      {with_fault(secure.origin() + "/wiki/api/index?lang=ru", {{"status", 302}, {"headers", {{"Location", secureTarget}}}}),
       {},
       kLimits,
       certificate});
  EXPECT_TRUE(secureToSecure) << secureToSecure.error();

  const std::size_t plainRequestsBefore = plain.requests().size();
  for (int status : {301, 302, 303, 307, 308}) {
    auto downgraded = http_get(
        {with_fault(secure.origin() + "/wiki/api/index?lang=ru",
                    {{"status", status}, {"headers", {{"Location", plain.origin() + "/rules"}}}}),
         {{"X-Server-Password", "ключ от ворот", true}},
         kLimits,
         certificate});
    ASSERT_FALSE(downgraded) << status;
    EXPECT_EQ(downgraded.error(), "Сервер перенаправил запрос на незащищённый адрес") << status;
  }
  EXPECT_EQ(plain.requests().size(), plainRequestsBefore);
}

}  // namespace
}  // namespace velmora
