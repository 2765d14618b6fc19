/*
 * Tests for showing the site's map inside the launcher and in a separate map window.
 * `frame_ancestors_name` decides from a policy string alone. `map_embed_url` makes a real request
 * to the shared test site, whose `control` endpoint sets the policy header and whose `add_fault`
 * injects failures; both settings stay in force for later calls, so the order of steps in a test
 * matters. `map_navigation` sorts each address into staying in the window, going to the system
 * browser, or being cancelled. `open_map` creates or raises the window in a `HeadlessShell`, which
 * records every call as an event for the tests to inspect.
 */
#include <sstream>

#include "platform/headless_shell.h"
#include "site/map_embed.h"
#include "site/map_window.h"
#include "site/site_fixture.h"

namespace velmora {
namespace {

using test::SharedSiteTest;

// Matching against these is an exact string comparison: the cases with an upper-case scheme, a
// trailing slash or a wildcard all fail.
const std::vector<std::string> kOrigins = {"velmora://app", "velmora://localhost"};

// The directive name must be lower-case and a whole token, and tabs and runs of spaces separate
// tokens. Any `frame-ancestors` directive that names a launcher origin allows embedding, even
// after an earlier `'none'`. A scheme-only source or a wildcard never counts.
TEST(MapEmbed, OnlyALiteralLauncherOriginInFrameAncestorsAllowsEmbedding) {
  struct Case {
    const char* policy;
    bool allowed;
  };
  const Case cases[] = {
      {"frame-ancestors velmora://app", true},
      {"default-src 'self'; frame-ancestors 'self' velmora://localhost", true},
      {"default-src 'self';frame-ancestors\t'self'   velmora://app ;img-src *", true},
      {"frame-ancestors 'none'; frame-ancestors velmora://app", true},
      {"FRAME-ANCESTORS velmora://app", false},
      {"Frame-Ancestors velmora://app", false},
      {"frame-ancestors velmora://app/", false},
      {"frame-ancestors VELMORA://APP", false},
      {"frame-ancestors *", false},
      {"frame-ancestors 'self' velmora:", false},
      {"frame-ancestors velmora://*", false},
      {"default-src velmora://app", false},
      {"frame-ancestors-x velmora://app", false},
      {"frame-ancestors", false},
      {"", false},
      {";;;", false},
  };
  for (const Case& c : cases) {
    // The policy is streamed into the failure message so that a failing row identifies itself.
    EXPECT_EQ(frame_ancestors_name(c.policy, kOrigins), c.allowed) << c.policy;
  }
}

using MapEmbedUrl = SharedSiteTest;

TEST_F(MapEmbedUrl, TheSitesPolicyDecides) {
  const SiteClient client{site().origin()};
  // The header set here is served with `/map` and stays until the next `control` call.
  site().control("map-policy?value=" + test::url_encoded("default-src 'self'; frame-ancestors 'self' velmora://app"));
  auto embedded = map_embed_url(client, kOrigins);
  ASSERT_TRUE(embedded) << embedded.error().message;
  EXPECT_EQ(*embedded, Json(site().origin() + "/map?embed=launcher"));
  // The allowed answer is the exact address the decision was made from, because the test site
  // recorded a request to that same target.
  EXPECT_EQ(site().requests().back()["target"], "/map?embed=launcher");

  site().control("map-policy?value=" + test::url_encoded("frame-ancestors 'self' https://velmora.example"));
  auto refused = map_embed_url(client, kOrigins);
  ASSERT_TRUE(refused) << refused.error().message;
  // A policy naming only other origins is a successful answer of JSON null, not an error.
  EXPECT_EQ(*refused, Json(nullptr));

  // Calling `control` without a value removes the header. A missing policy also gives null, so an
  // absent header never allows embedding.
  site().control("map-policy");  // no header at all
  auto none = map_embed_url(client, kOrigins);
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_EQ(*none, Json(nullptr));

  // `times` 1 limits the fault to the next `/map` request. The error then carries
  // `site_unavailable` and the client's status text for 502.
  site().add_fault({{"path", "/map"}, {"status", 502}, {"times", 1}});
  auto failed = map_embed_url(client, kOrigins);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (CommandError{"site_unavailable", http_status_text(502)}));
}

// Only the scheme and host are compared, and the host is compared without regard to case, so a
// different port still stays in the window. A host that merely begins with the site's name, or
// that follows an `@`, goes to the browser. An upper-case scheme is accepted for the site itself
// but cancelled for any other host.
TEST(MapWindow, TheSiteStaysInTheWindowOtherWebAddressesGoToTheBrowser) {
  using enum MapNavigation;
  struct Case {
    const char* url;
    const char* site;
    MapNavigation expected;
  };
  const Case cases[] = {
      {"https://velmora.example/map", "https://velmora.example", allow},
      {"https://VELMORA.example/wiki/?c=a&p=b", "https://velmora.example", allow},
      {"HTTPS://velmora.example/map", "https://velmora.example", allow},
      {"https://velmora.example:8443/map", "https://velmora.example", allow},
      {"about:blank", "https://velmora.example", allow},
      {"data:text/html,<p>x</p>", "https://velmora.example", allow},
      {"blob:https://velmora.example/1234", "https://velmora.example", allow},
      {"http://velmora.example/map", "https://velmora.example", systemBrowser},
      {"https://velmora.example.evil.test/map", "https://velmora.example", systemBrowser},
      {"https://velmora.example@evil.test/map", "https://velmora.example", systemBrowser},
      {"https://discord.gg/velmora", "https://velmora.example", systemBrowser},
      {"HTTPS://discord.gg/velmora", "https://velmora.example", cancel},
      {"javascript:alert(1)", "https://velmora.example", cancel},
      {"file:///etc/passwd", "https://velmora.example", cancel},
      {"velmora://app/index.html", "https://velmora.example", cancel},
      {"mailto:admin@velmora.example", "https://velmora.example", cancel},
      {"", "https://velmora.example", cancel},
      // The substitute site is plain http on loopback: there that scheme is the site's own.
      {"http://127.0.0.1:5000/map", "http://127.0.0.1:5000", allow},
      {"http://localhost:5000/map", "http://127.0.0.1:5000", systemBrowser},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map_navigation(c.url, c.site), c.expected) << c.url;
  }
}

TEST(MapWindow, OpenedOnceThenOnlyRaised) {
  std::ostringstream events;
  platform::HeadlessShell shell(events, std::nullopt);
  // The second call must find the existing window rather than build another one.
  ASSERT_TRUE(open_map(shell, "https://velmora.example"));
  ASSERT_TRUE(open_map(shell, "https://velmora.example"));

  // The window is found by its label, "site-map".
  const auto window = shell.outside_window("site-map");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->url, "https://velmora.example/map");
  EXPECT_EQ(window->title, "Velmora: карта");
  EXPECT_EQ((std::array{window->width, window->height, window->minWidth, window->minHeight}),
            (std::array{1240, 820, 800, 600}));
  EXPECT_EQ(window->documentStartScript, kMapWindowScript);
  EXPECT_TRUE(window->documentStartScript.starts_with("(() => {"));

  std::vector<Json> calls;
  // Two `open_map` calls give exactly three events: one "open" for creation, then "restore" and
  // "focus" for raising the window that already exists.
  for (const Json& e : shell.events()) calls.push_back(e["payload"]["call"]);
  EXPECT_EQ(calls, (std::vector<Json>{"open", "restore", "focus"}));

  // Closed by the user: the next call builds a new one.
  shell.close_window("site-map");
  // Once the window is closed, it is no longer found, so a fresh "open" is expected.
  ASSERT_TRUE(open_map(shell, "https://velmora.example"));
  EXPECT_EQ(shell.events().back()["payload"]["call"], "open");
}

TEST(MapWindow, AForeignLinkIsForTheBrowserAndTheMapStays) {
  std::ostringstream events;
  platform::HeadlessShell shell(events, std::nullopt);
  ASSERT_TRUE(open_map(shell, "https://velmora.example"));
  const auto window = shell.outside_window("site-map");
  // The window is expected to come with a navigation callback; without one the checks below could
  // not run.
  ASSERT_TRUE(window && window->decideNavigation);

  using platform::NavigationChoice;
  EXPECT_EQ(window->decideNavigation("https://velmora.example/map?world=2"), NavigationChoice::allow);
  EXPECT_EQ(window->decideNavigation("javascript:alert(1)"), NavigationChoice::cancel);
  // The window hands it over itself, and only for the user's gesture: deciding opens nothing.
  const auto before = shell.events().size();
  // For this window, the `systemBrowser` verdict appears as `handToBrowser`, and the unchanged
  // event count shows that deciding has no side effect.
  EXPECT_EQ(window->decideNavigation("https://discord.gg/velmora"), NavigationChoice::handToBrowser);
  EXPECT_EQ(shell.events().size(), before);
}

TEST(MapWindow, AnOriginThatIsNoWebAddressIsRefused) {
  std::ostringstream events;
  platform::HeadlessShell shell(events, std::nullopt);
  // An empty string, a bare host and the launcher's own scheme are all rejected before the shell
  // is touched, as the empty event list checks.
  for (const char* origin : {"", "velmora.example", "velmora://app"}) {
    auto opened = open_map(shell, origin);
    ASSERT_FALSE(opened) << origin;
    EXPECT_EQ(opened.error(), (CommandError{"site_window", "Неверный адрес карты"})) << origin;
  }
  EXPECT_TRUE(shell.events().empty());
}

}  // namespace
}  // namespace velmora
