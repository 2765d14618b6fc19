/*
 * Tests `fetch_news` and `fetch_article` against the shared test site. `fetch_news` requests the
 * article list. On a valid answer it writes the "articles" array compactly to the cache file and
 * returns it with `offline` false. On any failure it returns whatever the cache file parses to,
 * with `offline` true, or `news_unavailable` when there is nothing usable. Faults are injected for
 * each case and `site().reset()` clears them in between. `fetch_article` returns the site's object
 * as it is, and the bridge checks its `id` argument.
 */
#include <filesystem>

#include "site/news.h"
#include "site/site_fixture.h"
#include "support/app_fixture.h"

namespace velmora {
namespace {

using test::read_text;
using test::SharedSiteTest;
using test::TempFolder;
using test::write_text;

using News = SharedSiteTest;

// Nothing listens there: a site that cannot be reached.
const SiteClient kSiteDown{"http://127.0.0.1:1"};

// This is the exact error expected whenever neither the list nor the cache gives anything.
const CommandError kNewsUnavailable{"news_unavailable", "Не удалось загрузить новости"};

// Scopes a fault to the list path and to one request, so it hits only the single fetch of a case.
Json list_fault(const Json& fault) {
  Json scoped = fault;
  scoped["path"] = "/articles/api/list";
  scoped["times"] = 1;
  return scoped;
}

TEST_F(News, AFreshListIsAnsweredAndSavedCompactly) {
  TempFolder data;
  // The "Velmora" folder does not exist yet, so the write succeeds only if `fetch_news` creates
  // the missing parent folders.
  const auto cache = data.path() / "Velmora" / "news-cache.json";
  auto news = fetch_news({site().origin()}, cache);
  ASSERT_TRUE(news) << news.error().message;
  ASSERT_EQ(news->size(), 2u);
  // The answer has exactly two keys, and "articles" comes first.
  EXPECT_EQ(news->begin().key(), "articles");
  EXPECT_EQ((*news)["offline"], false);
  ASSERT_EQ((*news)["articles"].size(), 10u);
  // Only the articles array is stored, in compact form with no line breaks.
  EXPECT_EQ(read_text(cache), to_compact_json((*news)["articles"]));
  EXPECT_EQ(read_text(cache).find('\n'), std::string::npos);
  // Language and count are fixed in the query string.
  EXPECT_EQ(site().requests().back()["target"], "/articles/api/list?lang=ru&n=10");
}

TEST_F(News, TheSiteOrTheCacheDecides) {
  struct Case {
    const char* name;
    Json fault;               // null: the site is down
    const char* cacheBefore;  // null: no cache file
    Json articles;            // null with `error`: news_unavailable
    bool offline;
    const char* cacheAfter;
  };
  const Json saved = Json::parse(R"([{"id":7,"title":"Старая новость"}])");
  const std::string savedText = to_compact_json(saved);
  // An empty list from the site is a success and overwrites the old cache "[1]" with "[]". Any bad
  // answer or error status leaves the cache untouched and serves it offline. A cache that parses
  // as any JSON is returned as it is. An empty or unparseable cache counts as no cache, gives the
  // error, and no cache file is created.
  const Case cases[] = {
      {"an empty list is a success", {{"body", R"({"ok":true,"articles":[]})"}}, "[1]", Json::array(), false, "[]"},
      {"articles not an array", {{"body", R"({"ok":true,"articles":{"id":1}})"}}, savedText.c_str(), saved, true,
       nullptr},
      {"articles missing", {{"body", R"({"ok":true})"}}, savedText.c_str(), saved, true, nullptr},
      {"ok false", {{"body", R"({"ok":false,"articles":[]})"}}, savedText.c_str(), saved, true, nullptr},
      {"error status", {{"status", 500}}, savedText.c_str(), saved, true, nullptr},
      {"site down", nullptr, savedText.c_str(), saved, true, nullptr},
      {"a cache of another JSON type is returned as it is", nullptr, R"({"note":"не массив"})",
       Json::parse(R"({"note":"не массив"})"), true, nullptr},
      {"trailing garbage is no cache", nullptr, "[] лишнее", nullptr, false, nullptr},
      {"an empty cache file is no cache", nullptr, "", nullptr, false, nullptr},
      {"no cache offline", nullptr, nullptr, nullptr, false, nullptr},
      {"no cache and no list", {{"body", "<html>обслуживание</html>"}}, nullptr, nullptr, false, nullptr},
  };
  for (const Case& c : cases) {
    TempFolder data;
    const auto cache = data.path() / "news-cache.json";
    if (c.cacheBefore) write_text(cache, c.cacheBefore);
    if (!c.fault.is_null()) site().add_fault(list_fault(c.fault));
    // A null fault means the unreachable client, so every such case exercises only the cache.
    auto news = fetch_news(c.fault.is_null() ? kSiteDown : SiteClient{site().origin()}, cache);
    if (c.articles.is_null()) {
      ASSERT_FALSE(news) << c.name;
      EXPECT_EQ(news.error(), kNewsUnavailable) << c.name;
    } else {
      ASSERT_TRUE(news) << c.name << ": " << news.error().message;
      EXPECT_EQ((*news)["articles"], c.articles) << c.name;
      EXPECT_EQ((*news)["offline"], c.offline) << c.name;
    }
    // Without `cacheAfter`, the file must be exactly as it was before, or still absent.
    const char* expectedCache = c.cacheAfter ? c.cacheAfter : c.cacheBefore;
    if (expectedCache) {
      EXPECT_EQ(read_text(cache), expectedCache) << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(cache)) << c.name;
    }
    // Clears faults and recorded requests so that nothing reaches the next case.
    site().reset();
  }
}

TEST_F(News, ACacheThatCannotBeWrittenDoesNotCostTheFreshList) {
  TempFolder data;
  const auto cache = data.path() / "news-cache.json";
  // A folder at the cache path makes the write fail. The fresh list must still be returned with
  // `offline` false, so the write error is dropped.
  std::filesystem::create_directories(cache);  // a folder where the file should go
  auto news = fetch_news({site().origin()}, cache);
  ASSERT_TRUE(news) << news.error().message;
  EXPECT_EQ((*news)["offline"], false);
  EXPECT_EQ((*news)["articles"].size(), 10u);
}

TEST_F(News, AnArticleIsTheSitesObjectUnchanged) {
  auto article = fetch_article({site().origin()}, 3);
  ASSERT_TRUE(article) << article.error().message;
  EXPECT_EQ((*article)["ok"], true);
  EXPECT_EQ((*article)["id"], 3);
  EXPECT_TRUE((*article)["contentHtml"].is_string());
  // Here the id comes before the language in the query, unlike the list request.
  EXPECT_EQ(site().requests().back()["target"], "/articles/api/view?id=3&lang=ru");
}

TEST_F(News, AnArticleTheSiteRefusesIsUnavailableWithTheClientsText) {
  // The test site answers 404 for both 0 and the largest 32-bit value. The request target shows
  // the id printed in full decimal, with no wrapping.
  for (std::uint32_t id : {0u, 4294967295u}) {
    auto article = fetch_article({site().origin()}, id);
    ASSERT_FALSE(article) << id;
    EXPECT_EQ(article.error(), (CommandError{"article_unavailable", http_status_text(404)})) << id;
    EXPECT_EQ(site().requests().back()["target"], "/articles/api/view?id=" + std::to_string(id) + "&lang=ru");
  }
  auto down = fetch_article(kSiteDown, 1);
  ASSERT_FALSE(down);
  // Only the code is checked for an unreachable site, because the message comes from the HTTP
  // client.
  EXPECT_EQ(down.error().code, "article_unavailable");
  EXPECT_FALSE(down.error().message.empty());
}

TEST(FetchArticleArguments, TheIdIsAnUnsigned32BitInteger) {
  test::AppFixture fixture;
  // A negative, fractional, over-range, string-typed or missing id is rejected by the bridge
  // itself. The answer is then a plain JSON string rather than a `CommandError` object.
  for (const char* args : {R"({"id":-1})", R"({"id":1.5})", R"({"id":4294967296})", R"({"id":"3"})", R"({})"}) {
    const EncodedAnswer answer = fixture.call("fetch_article", args);
    EXPECT_FALSE(answer.ok) << args;
    EXPECT_TRUE(Json::parse(answer.json).is_string()) << args << ": " << answer.json;  // the bridge's argument text
  }
}

}  // namespace
}  // namespace velmora
