#include <chrono>

#include "site/site_client.h"
#include "site/site_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::SharedSiteTest;
using Clock = std::chrono::steady_clock;

using SiteClientRequests = SharedSiteTest;

constexpr const char* kListPath = "/articles/api/list?lang=ru&n=10";

std::string hex(std::string_view bytes) {
  static const char* const digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string with_fault(const std::string& path, const Json& fault) {
  return path + (path.find('?') == std::string::npos ? "?" : "&") + "fault=" + test::url_encoded(to_compact_json(fault));
}

TEST_F(SiteClientRequests, OnlyAnObjectWithOkTrueIsAnAnswer) {
  struct Case {
    const char* body;
    bool answer;
  };
  const Case cases[] = {
      {R"({"ok":true})", true},
      {R"({"ok":true,"articles":[]})", true},
      {R"({"ok":false,"articles":[]})", false},
      {R"({"ok":"true"})", false},
      {R"({"ok":1})", false},
      {R"({"ok":null})", false},
      {R"({"articles":[]})", false},
      {"[]", false},
      {"true", false},
      {"null", false},
  };
  const SiteClient site{SiteClientRequests::site().origin()};
  for (const Case& c : cases) {
    auto answer = site_json_request(site, with_fault(kListPath, {{"body", c.body}}));
    if (c.answer) {
      ASSERT_TRUE(answer) << c.body << ": " << answer.error();
      EXPECT_EQ(*answer, Json::parse(c.body)) << c.body;
    } else {
      ASSERT_FALSE(answer) << c.body;
      EXPECT_EQ(answer.error(), "Сайт вернул ошибку") << c.body;
    }
  }
}

TEST_F(SiteClientRequests, ABodyThatIsNotJsonFailsWithTheDecodersText) {
  const SiteClient site{SiteClientRequests::site().origin()};
  for (const char* body : {"<html>обслуживание</html>", "{\"ok\":true} и ещё", "{\"ok\":true,\"t\":\"\xff\"}", ""}) {
    auto answer = site_json_request(site, with_fault(kListPath, {{"bodyHex", hex(body)}}));
    ASSERT_FALSE(answer) << body;
    EXPECT_NE(answer.error(), "Сайт вернул ошибку") << body;
    EXPECT_FALSE(answer.error().empty());
  }
}

TEST_F(SiteClientRequests, TheStatusIsTestedBeforeTheBody) {
  const SiteClient site{SiteClientRequests::site().origin()};
  for (int status : {404, 500, 503}) {
    auto answer = site_json_request(site, with_fault(kListPath, {{"status", status}}));
    ASSERT_FALSE(answer) << status;
    EXPECT_EQ(answer.error(), http_status_text(status));
  }
  auto text = site_text_request(site, with_fault("/rules", {{"status", 404}}));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), http_status_text(404));

  // A valid envelope whose body would come too late: the status alone decides, at once.
  const SiteClient impatient{SiteClientRequests::site().origin(), 600ms};
  auto late = site_json_request(impatient, with_fault(kListPath, {{"status", 404}, {"bodyDelayMs", 3000}}));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), http_status_text(404));
}

TEST_F(SiteClientRequests, ReadsTheSiteDocuments) {
  const SiteClient site{SiteClientRequests::site().origin()};
  auto list = site_json_request(site, kListPath);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ((*list)["articles"].size(), 10u);

  auto rules = site_text_request(site, "/rules");
  ASSERT_TRUE(rules) << rules.error();
  EXPECT_EQ(rules->status, 200);
  EXPECT_NE(rules->body.find("rules-menu-link"), std::string::npos);

  auto map = site_request(site, "/map?embed=launcher");
  ASSERT_TRUE(map) << map.error();
  EXPECT_TRUE(map->header("Content-Security-Policy"));
}

TEST_F(SiteClientRequests, TextIsReadAsUtf8WithBrokenBytesReplaced) {
  const SiteClient site{SiteClientRequests::site().origin()};
  auto text = site_text_request(site, with_fault("/rules", {{"bodyHex", hex("пра\xffвила")}}));
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->body, "пра\xEF\xBF\xBDвила");
}

TEST_F(SiteClientRequests, SendsTheLauncherUserAgentAndAcceptsAnything) {
  auto answer = site_json_request({SiteClientRequests::site().origin()}, "/wiki/api/index?lang=ru");
  ASSERT_TRUE(answer) << answer.error();
  const Json headers = SiteClientRequests::site().requests().back()["headers"];
  EXPECT_EQ(headers["User-Agent"], "VelmoraLauncher/0.2.2");
  EXPECT_EQ(headers["Accept"], "*/*");
}

TEST_F(SiteClientRequests, AnAnswerLaterThanTheLimitFails) {
  struct Case {
    const char* name;
    Json fault;
  };
  const Case cases[] = {
      {"headers late", {{"delayMs", 5000}}},
      {"body late", {{"bodyDelayMs", 5000}}},
      {"body stalls half way", {{"stallAfterBytes", 50}, {"stallMs", 5000}}},
      {"body never ends", {{"endless", true}}},
  };
  const SiteClient site{SiteClientRequests::site().origin(), 600ms};
  for (const Case& c : cases) {
    const auto started = Clock::now();
    auto answer = site_json_request(site, with_fault(kListPath, c.fault));
    const auto took = Clock::now() - started;
    ASSERT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), "Сервер не ответил за 600 мс") << c.name;
    EXPECT_LT(took, 3s) << c.name;
  }
}

TEST_F(SiteClientRequests, AFastBodyThatNeverEndsIsCutAtTheSizeCap) {
  auto answer = site_text_request({SiteClientRequests::site().origin()},
                                  with_fault("/rules", {{"endless", true}, {"chunkBytes", 1 << 20}, {"chunkDelayMs", 1}}));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Ответ сайта слишком большой");
}

TEST_F(SiteClientRequests, TheProductLimitIsEightSeconds) {
  const SiteClient site{SiteClientRequests::site().origin()};
  EXPECT_EQ(site.limit, 8000ms);
  const auto started = Clock::now();
  auto answer = site_json_request(site, with_fault(kListPath, {{"bodyDelayMs", 12000}}));
  const auto took = Clock::now() - started;
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Сервер не ответил за 8000 мс");
  EXPECT_GE(took, 7900ms);
  EXPECT_LT(took, 11s);
}

}  // namespace
}  // namespace velmora
