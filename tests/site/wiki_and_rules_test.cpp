#include "site/site_fixture.h"
#include "site/wiki_and_rules.h"

namespace velmora {
namespace {

using test::SharedSiteTest;

using WikiAndRules = SharedSiteTest;

TEST_F(WikiAndRules, TheIndexAndAPageArePassedThroughUnchanged) {
  const SiteClient client{site().origin()};
  auto index = fetch_wiki_index(client);
  ASSERT_TRUE(index) << index.error().message;
  EXPECT_EQ((*index)["ok"], true);
  EXPECT_FALSE((*index)["categories"].empty());

  const std::string slug = (*index)["categories"][0]["pages"][0]["slug"];
  auto page = fetch_wiki_page(client, slug);
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ((*page)["slug"], slug);
  EXPECT_EQ(site().requests().back()["target"], "/wiki/api/page?p=" + slug + "&lang=ru");

  site().add_fault({{"path", "/wiki/api/index"}, {"body", R"({"ok":true,"extra":[1,2]})"}, {"times", 1}});
  auto bare = fetch_wiki_index(client);
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_EQ(*bare, Json::parse(R"({"ok":true,"extra":[1,2]})"));
}

TEST_F(WikiAndRules, ASlugIsSentOnlyWhenItKeepsTheQueryIntact) {
  struct Case {
    std::string slug;
    bool sent;
  };
  const Case cases[] = {
      {"Pervye-shagi_2", true},
      {"a", true},
      {"", false},
      {"pervye shagi", false},
      {"osnovy/pervye-shagi", false},
      {"x&lang=en", false},
      {"x?y", false},
      {"первые-шаги", false},
      {"%2e%2e", false},
  };
  for (const Case& c : cases) {
    site().reset();
    auto page = fetch_wiki_page({site().origin()}, c.slug);
    ASSERT_FALSE(page && !c.sent) << c.slug;
    const Json requests = site().requests();
    if (c.sent) {
      ASSERT_EQ(requests.size(), 1u) << c.slug;
      EXPECT_EQ(requests[0]["target"], "/wiki/api/page?p=" + c.slug + "&lang=ru");
    } else {
      EXPECT_EQ(page.error(), (CommandError{"site_unavailable", "Такой статьи нет"})) << c.slug;
      EXPECT_TRUE(requests.empty()) << c.slug;
    }
  }
}

TEST_F(WikiAndRules, SiteFailuresAreSiteUnavailableWithTheirText) {
  const SiteClient client{site().origin()};
  site().add_fault({{"path", "/wiki/api/page"}, {"status", 404}, {"times", 1}});
  auto missing = fetch_wiki_page(client, "no-such-page");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (CommandError{"site_unavailable", http_status_text(404)}));

  site().add_fault({{"path", "/wiki/api/index"}, {"body", R"({"ok":false})"}, {"times", 1}});
  auto refused = fetch_wiki_index(client);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (CommandError{"site_unavailable", "Сайт вернул ошибку"}));

  site().add_fault({{"path", "/rules"}, {"status", 503}, {"times", 1}});
  auto rules = fetch_rules(client);
  ASSERT_FALSE(rules);
  EXPECT_EQ(rules.error(), (CommandError{"site_unavailable", http_status_text(503)}));
}

TEST_F(WikiAndRules, TheRulesAreTheBodyAsOneString) {
  const SiteClient client{site().origin()};
  auto rules = fetch_rules(client);
  ASSERT_TRUE(rules) << rules.error().message;
  ASSERT_TRUE(rules->is_string());
  EXPECT_NE(rules->get<std::string>().find("rules-menu-link"), std::string::npos);

  for (const char* body : {"", "<html>Технические работы</html>"}) {
    site().add_fault({{"path", "/rules"}, {"body", body}, {"times", 1}});
    auto answer = fetch_rules(client);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, Json(body));
  }
}

}  // namespace
}  // namespace velmora
