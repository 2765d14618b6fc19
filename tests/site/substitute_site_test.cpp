#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#include "core/deployment.h"
#include "site/http_client.h"
#include "site/site_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::SharedSiteTest;
using test::SubstituteSite;

using SubstituteSiteServes = SharedSiteTest;

struct Fetched {
  int status = 0;
  std::vector<HttpHeader> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const {
    for (const HttpHeader& h : headers) {
      if (strcasecmp(h.name.c_str(), std::string(name).c_str()) == 0) return h.value;
    }
    return std::nullopt;
  }
};

Fetched get(const std::string& url, std::vector<HttpHeader> headers = {}) {
  auto response = http_get({url, std::move(headers), {.body = OverallDeadline(20s), .connect = 5s}});
  if (!response) throw std::runtime_error(url + ": " + response.error());
  auto body = response->read_up_to(std::size_t(1) << 30);
  if (!body) throw std::runtime_error(url + ": " + body.error());
  return {response->status(), response->headers(), *body};
}

Json get_json(const std::string& url) { return Json::parse(get(url).body); }

std::uint32_t le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

struct ZipEntry {
  std::string name;
  std::uint32_t method;
  std::uint32_t size;
  std::uint32_t storedSize;
  std::uint32_t offset;
};

// The central directory of a whole zip archive held in memory.
std::vector<ZipEntry> read_directory(const std::string& zip) {
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) throw std::runtime_error("no end record");
  const std::uint32_t count = le(zip, end + 10, 2);
  std::size_t at = le(zip, end + 16, 4);
  std::vector<ZipEntry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (le(zip, at, 4) != 0x02014b50) throw std::runtime_error("bad directory header");
    const std::uint32_t nameLength = le(zip, at + 28, 2);
    entries.push_back({zip.substr(at + 46, nameLength), le(zip, at + 10, 2), le(zip, at + 24, 4), le(zip, at + 20, 4),
                       le(zip, at + 42, 4)});
    at += 46 + nameLength + le(zip, at + 30, 2) + le(zip, at + 32, 2);
  }
  return entries;
}

std::string entry_data(const std::string& zip, const ZipEntry& entry) {
  const std::size_t data = entry.offset + 30 + le(zip, entry.offset + 26, 2) + le(zip, entry.offset + 28, 2);
  return zip.substr(data, entry.size);
}

std::string archive_url(SubstituteSite& site, int server) {
  return site.deployment()["servers"][server]["modsArchive"].get<std::string>();
}

std::string drive_listing(SubstituteSite& site) {
  const std::string folder = site.deployment()["servers"][0]["modsFolder"].get<std::string>();
  return get(site.origin() + "/embeddedfolderview?id=" + folder).body;
}

// The Drive file id shown on the listing page for a title as the page writes it.
std::string drive_id(const std::string& listing, const std::string& pageTitle) {
  const std::size_t title = listing.find("flip-entry-title\">" + pageTitle + "<");
  const std::size_t entry = listing.rfind("id=\"entry-", title);
  if (title == std::string::npos || entry == std::string::npos) throw std::runtime_error("not listed: " + pageTitle);
  const std::size_t start = entry + 10;
  return listing.substr(start, listing.find('"', start) - start);
}

const std::string kPassword = "%D0%BA%D0%BB%D1%8E%D1%87%20%D0%BE%D1%82%20%D0%B2%D0%BE%D1%80%D0%BE%D1%82";

TEST_F(SubstituteSiteServes, ADeploymentFileTheLauncherAccepts) {
  auto deployment = load_deployment(site().deployment_file());
  ASSERT_TRUE(deployment) << deployment.error();
  EXPECT_EQ(deployment->siteOrigin, site().origin());
  EXPECT_EQ(deployment->driveWebOrigin, site().origin());
  EXPECT_EQ(deployment->driveDownloadOrigin, site().origin());
  EXPECT_EQ(deployment->masterServerOrigin, site().origin());
  ASSERT_EQ(deployment->servers.size(), 2u);
  const ServerConfig& main = deployment->servers[0];
  const ServerConfig& test = deployment->servers[1];
  EXPECT_EQ(main.address, "127.0.0.1:" + std::to_string(site().probe_port()));
  EXPECT_EQ(main.modsArchive, site().origin() + "/mods/download/Duskmere-mods.zip");
  EXPECT_TRUE(main.modsFolder && main.listed && !main.restricted);
  EXPECT_TRUE(test.modsPassword && test.restricted && !test.listed);
  EXPECT_TRUE(test.modsArchive->starts_with(site().origin() + "/"));
}

TEST_F(SubstituteSiteServes, NewsAndArticles) {
  const Json list = get_json(site().origin() + "/articles/api/list?lang=ru&n=10");
  EXPECT_EQ(list["ok"], true);
  ASSERT_EQ(list["articles"].size(), 10u);
  long long previous = std::numeric_limits<long long>::max();
  bool someWithoutCategory = false;
  for (const Json& entry : list["articles"]) {
    for (const char* key : {"id", "title", "created", "excerpt", "url"}) EXPECT_TRUE(entry.contains(key)) << key;
    EXPECT_LE(entry["created"].get<long long>(), previous);
    previous = entry["created"].get<long long>();
    EXPECT_EQ(entry["url"], "/articles/view/" + std::to_string(entry["id"].get<int>()));
    someWithoutCategory |= entry.value("category", std::string()).empty();
  }
  EXPECT_TRUE(someWithoutCategory);

  const Json article = get_json(site().origin() + "/articles/api/view?id=4&lang=ru");
  EXPECT_EQ(article["ok"], true);
  const std::string html = article["contentHtml"].get<std::string>();
  EXPECT_NE(html.find("velmorawiki:osnovy/pervye-shagi"), std::string::npos);
  EXPECT_NE(html.find("data:image"), std::string::npos);

  const Fetched missing = get(site().origin() + "/articles/api/view?id=0&lang=ru");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(Json::parse(missing.body)["ok"], false);
}

TEST_F(SubstituteSiteServes, WikiIndexAndPagesInReadingOrder) {
  const Json index = get_json(site().origin() + "/wiki/api/index?lang=ru");
  EXPECT_EQ(index["ok"], true);
  int nested = 0;
  for (const Json& category : index["categories"]) {
    if (!category.value("parentSlug", Json()).is_null() && category["parentSlug"] != "") ++nested;
    for (const Json& page : category["pages"]) {
      const Json full = get_json(site().origin() + "/wiki/api/page?p=" + page["slug"].get<std::string>() + "&lang=ru");
      EXPECT_EQ(full["ok"], true);
      EXPECT_EQ(full["title"], page["title"]);
      EXPECT_EQ(full["catSlug"], category["slug"]);
      EXPECT_EQ(full["catName"], category["name"]);
      for (const char* side : {"prev", "next"}) {
        if (full[side].is_null()) continue;
        const Json neighbour = get_json(site().origin() + "/wiki/api/page?p=" + full[side]["slug"].get<std::string>());
        EXPECT_EQ(neighbour[std::string(side) == "prev" ? "next" : "prev"]["slug"], full["slug"]);
      }
    }
  }
  EXPECT_GE(nested, 2);
  EXPECT_TRUE(get_json(site().origin() + "/wiki/api/page?p=pervye-shagi&lang=ru")["prev"].is_null());
  EXPECT_EQ(get(site().origin() + "/wiki/api/page?p=net-takoy&lang=ru").status, 404);
}

TEST_F(SubstituteSiteServes, RulesMapAndUpdateManifest) {
  const Fetched rules = get(site().origin() + "/rules");
  EXPECT_NE(rules.body.find("class=\"rules-menu-link\" href=\"#obshchie\""), std::string::npos);
  EXPECT_NE(rules.body.find("<section id=\"obshchie\">"), std::string::npos);

  const Fetched embedded = get(site().origin() + "/map?embed=launcher");
  EXPECT_EQ(embedded.header("Content-Security-Policy"), "frame-ancestors 'self' velmora://app velmora://localhost");
  const Fetched full = get(site().origin() + "/map");
  EXPECT_FALSE(full.header("Content-Security-Policy"));
  for (const char* chrome : {"id=\"vl-page-loader\"", "id=\"home-play-modal\"", "class=\"navbar-top-new\"",
                             "class=\"footer\"", "class=\"top-container\"", "class=\"coldfire-navbar-menu\""}) {
    EXPECT_NE(full.body.find(chrome), std::string::npos) << chrome;
  }

  site().control("map-policy?value=" + test::url_encoded("frame-ancestors 'none'"));
  EXPECT_EQ(get(site().origin() + "/map?embed=launcher").header("Content-Security-Policy"), "frame-ancestors 'none'");
  site().control("map-policy");
  EXPECT_FALSE(get(site().origin() + "/map?embed=launcher").header("Content-Security-Policy"));

  EXPECT_EQ(get_json(site().origin() + "/launcher/latest.json")["version"], "0.2.2");
  const Fetched image = get(site().origin() + "/uploads/news/forge.svg");
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.header("Content-Type"), "image/svg+xml");
}

TEST_F(SubstituteSiteServes, ModArchivesOfStoredModsWithByteRanges) {
  const Fetched tail = get(archive_url(site(), 0), {{"Range", "bytes=-65557"}});
  ASSERT_EQ(tail.status, 206);
  ASSERT_TRUE(tail.header("Content-Range"));
  EXPECT_EQ(*tail.header("Content-Range"),
            "bytes 0-" + std::to_string(tail.body.size() - 1) + "/" + std::to_string(tail.body.size()));
  const std::vector<ZipEntry> entries = read_directory(tail.body);
  ASSERT_GE(entries.size(), 5u);
  const std::string listing = drive_listing(site());
  for (const ZipEntry& entry : entries) {
    EXPECT_EQ(entry.method, 0u) << entry.name;
    EXPECT_EQ(entry.size, entry.storedSize) << entry.name;
    EXPECT_TRUE(entry.name.ends_with(".zip")) << entry.name;
    const std::string mod = entry_data(tail.body, entry);
    EXPECT_TRUE(mod.starts_with("PK\x03\x04")) << entry.name;
    const auto inside = read_directory(mod);
    EXPECT_TRUE(std::any_of(inside.begin(), inside.end(), [](const ZipEntry& e) { return e.name == "modinfo.json"; }));

    // The same mod, byte for byte, from a ranged read and from the Drive folder.
    const std::string range = "bytes=" + std::to_string(entry.offset) + "-" + std::to_string(entry.offset + 29);
    const Fetched header = get(archive_url(site(), 0), {{"Range", range}});
    EXPECT_EQ(header.status, 206);
    EXPECT_EQ(header.body, tail.body.substr(entry.offset, 30));
    std::string pageTitle = entry.name;
    for (std::size_t at = pageTitle.find('&'); at != std::string::npos; at = pageTitle.find('&', at + 1)) {
      pageTitle.replace(at, 1, "&amp;");
    }
    const Fetched download =
        get(site().origin() + "/download?id=" + drive_id(listing, pageTitle) + "&export=download&confirm=t");
    EXPECT_EQ(download.body, mod) << entry.name;
  }
}

TEST_F(SubstituteSiteServes, PasswordProtectedArchive) {
  const std::string url = archive_url(site(), 1);
  const std::vector<HttpHeader> right = {{"Range", "bytes=-65557"}, {"X-Server-Password", kPassword}};
  EXPECT_EQ(get(url, {{"Range", "bytes=-65557"}}).status, 401);
  EXPECT_EQ(get(url, right).status, 206);
  for (int attempt = 1; attempt <= 5; ++attempt) {
    EXPECT_EQ(get(url, {{"X-Server-Password", "%D0%BA%D0%BB%D1%8E%D1%87"}}).status, 401) << attempt;
  }
  EXPECT_EQ(get(url, right).status, 429);
  site().reset();
  EXPECT_EQ(get(url, right).status, 206);
}

TEST_F(SubstituteSiteServes, ArchiveFaults) {
  const std::string url = archive_url(site(), 0);
  const Fetched whole = get(url);

  site().add_fault({{"ignoreRange", true}, {"times", 1}});
  const Fetched ignored = get(url, {{"Range", "bytes=-65557"}});
  EXPECT_EQ(ignored.status, 200);
  EXPECT_EQ(ignored.body, whole.body);

  site().add_fault({{"noContentRange", true}, {"times", 1}});
  const Fetched bare = get(url, {{"Range", "bytes=-100"}});
  EXPECT_EQ(bare.status, 206);
  EXPECT_FALSE(bare.header("Content-Range"));

  site().add_fault({{"html", true}, {"times", 1}});
  const Fetched page = get(url, {{"Range", "bytes=-100"}});
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.header("Content-Type")->starts_with("text/html"));

  const ZipEntry second = read_directory(whole.body).at(1);
  const std::string range = "bytes=" + std::to_string(second.offset) + "-" + std::to_string(second.offset + 3);
  site().add_fault({{"replaceArchive", true}, {"times", 1}});
  EXPECT_EQ(get(url, {{"Range", "bytes=-65557"}}).body, whole.body);
  EXPECT_NE(get(url, {{"Range", range}}).body, "PK\x03\x04");
  site().reset();
  EXPECT_EQ(get(url, {{"Range", range}}).body, "PK\x03\x04");

  EXPECT_EQ(get(url, {{"Range", "bytes=" + std::to_string(whole.body.size()) + "-"}}).status, 416);
}

TEST_F(SubstituteSiteServes, DriveFolderListingAndDownloads) {
  const std::string listing = drive_listing(site());
  EXPECT_NE(listing.find("flip-entry-title\">Старые версии<"), std::string::npos);
  EXPECT_NE(listing.find("flip-entry-title\">Прочитай меня.txt<"), std::string::npos);
  EXPECT_NE(listing.find("flip-entry-title\">forge&amp;anvil_1.1.0.zip<"), std::string::npos);

  const std::string id = drive_id(listing, "velmoracore_1.4.2.zip");
  const std::string url = site().origin() + "/download?id=" + id + "&export=download&confirm=t";
  const Fetched file = get(url);
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.header("Content-Length"), std::to_string(file.body.size()));
  EXPECT_EQ(file.header("Content-Type"), "application/zip");
  EXPECT_EQ(file.header("Last-Modified"), "Tue, 22 Apr 2025 10:00:00 GMT");

  site().control("drive-touch?name=velmoracore_1.4.2.zip&time=1767225600");
  EXPECT_EQ(get(url).header("Last-Modified"), "Thu, 01 Jan 2026 00:00:00 GMT");

  EXPECT_EQ(get(site().origin() + "/download?id=nothing&export=download&confirm=t").status, 404);
  site().add_fault({{"path", "/download"}, {"html", true}});
  EXPECT_TRUE(get(url).header("Content-Type")->starts_with("text/html"));
}

TEST_F(SubstituteSiteServes, MasterListHoldingTheListedServer) {
  const Fetched list = get(site().origin() + "/api/v1/servers/list");
  EXPECT_GE(list.body.size(), 3u * 1024 * 1024);
  const Json document = Json::parse(list.body);
  const std::string address = site().deployment()["servers"][0]["address"].get<std::string>();
  std::vector<Json> matches;
  for (const Json& entry : document["data"]) {
    if (entry.value("serverIP", Json()) == address) matches.push_back(entry);
  }
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0]["players"], 12);
  EXPECT_EQ(matches[0]["maxPlayers"], 60);
}

// Sends the 8-byte probe packet to the probe port; the reply bytes, or nothing within half a second.
std::string probe(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{0, 500000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string reply;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const unsigned char packet[8] = {0x00, 0x00, 0x00, 0x04, 0x08, 0x0F, 0x52, 0x00};
    send(s, packet, sizeof packet, MSG_NOSIGNAL);
    char buffer[16];
    ssize_t got;
    while ((got = recv(s, buffer, sizeof buffer, 0)) > 0 && reply.size() < 4) reply.append(buffer, got);
  }
  close(s);
  return reply;
}

TEST_F(SubstituteSiteServes, GameServerProbePort) {
  EXPECT_EQ(probe(site().probe_port()).size(), 4u);
  site().control("probe?mode=silent");
  EXPECT_EQ(probe(site().probe_port()), "");
  site().control("probe?mode=close");
  EXPECT_EQ(probe(site().probe_port()), "");
  site().reset();
  EXPECT_EQ(probe(site().probe_port()).size(), 4u);
}

TEST(SubstituteSiteOptions, FaultsFromTheCommandLineAndAQuietProbe) {
  SubstituteSite site({"--fault", R"({"path":"/rules","status":503,"times":2})", "--probe", "silent",
                       "--master-list-bytes", "1000", "--map-policy", ""});
  EXPECT_EQ(get(site.origin() + "/rules").status, 503);
  EXPECT_EQ(get(site.origin() + "/rules").status, 503);
  EXPECT_EQ(get(site.origin() + "/rules").status, 200);
  EXPECT_EQ(probe(site.probe_port()), "");
  EXPECT_LT(get(site.origin() + "/api/v1/servers/list").body.size(), 2000u);
  EXPECT_FALSE(get(site.origin() + "/map?embed=launcher").header("Content-Security-Policy"));
  EXPECT_EQ(site.requests().size(), 5u);
}

}  // namespace
}  // namespace velmora
