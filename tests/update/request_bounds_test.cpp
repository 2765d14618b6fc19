#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "core/identity.h"
#include "mods/archive_source.h"
#include "mods/drive_source.h"
#include "site/server_status.h"
#include "site/site_client.h"
#include "site/site_fixture.h"
#include "site/update_fetch.h"
#include "update/update_support.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The product's limits shortened: a deadline for small answers, a pace and a header deadline for large ones.
constexpr auto kDeadline = 1500ms;
const HttpLimits kPaced{.body = MinimumPace(16 * 1024, 1000ms), .connect = 5s, .headers = 1500ms, .stall = 1000ms};

// One caller of the HTTP layer: the path its request takes on the site, and the request made its usual way; the
// error is its text, nothing when it got what it wanted.
struct Caller {
  const char* name;
  std::string path;
  std::function<std::optional<std::string>()> request;
  bool paced;
};

// The substitute site serving a signed newer launcher, so that the manifest and the package are requested too.
class EveryRequestBounded : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    files_ = new TempFolder;
    key_ = new SigningKey;
    const std::string version = "99.0.0";
    write_text(files_->path() / "velmora-99.zip", make_zip(large_launcher_tree(version, 64)));
    // The site reads its manifest as it starts, before its address is known: it starts with the running version's,
    // and the manifest naming the package at its address is served as a replaced body (publish_manifest).
    write_text(files_->path() / "latest.json",
               Json({{"version", kLauncherVersion}, {"platforms", Json::object()}}).dump());
    site_ = new SubstituteSite({"--update-manifest", (files_->path() / "latest.json").string()});
    manifest_ = new std::string(
        Json({{"version", version},
              {"platforms",
               {{"linux-x86_64",
                 {{"url", site_->origin() + "/launcher/files/velmora-99.zip"},
                  {"signature", key_->sign(files_->path() / "velmora-99.zip", true,
                                           "velmora " + version + " linux-x86_64")}}}}}})
            .dump());
  }
  static void TearDownTestSuite() {
    delete manifest_;
    delete site_;
    delete key_;
    delete files_;
  }

 protected:
  void SetUp() override { site_->reset(); }

  // After any fault of the test's own, so that one for the manifest's path is met first.
  static void publish_manifest() { site_->add_fault({{"path", "/launcher/latest.json"}, {"body", *manifest_}}); }

  UpdateSource update_source() const {
    UpdateSource source{.endpoint = site_->origin() + "/launcher/latest.json",
                        .publicKey = key_->public_key(),
                        .runningVersion = std::string(kLauncherVersion),
                        .manifestLimit = kDeadline,
                        .packageLimits = kPaced,
                        .downloadFolder = folder_.path()};
    return source;
  }

  std::vector<Caller> callers() {
    const Json deployment = site_->deployment();
    const std::string origin = site_->origin();
    const std::string archive = deployment["servers"][0]["modsArchive"].get<std::string>();
    const DriveSource drive{deployment["servers"][0]["modsFolder"].get<std::string>(),
                            deployment["driveWebOrigin"].get<std::string>(),
                            deployment["driveDownloadOrigin"].get<std::string>(), kPaced};
    auto files = list_drive_folder(drive);
    EXPECT_TRUE(files && !files->empty()) << (files ? "empty" : files.error());
    const std::string fileId = files && !files->empty() ? files->front().id : "";
    auto failure = [](const auto& result) -> std::optional<std::string> {
      if (result) return std::nullopt;
      return result.error();
    };
    return {
        {"site client", "/articles/api/list",
         [=] { return failure(site_json_request({origin, kDeadline}, "/articles/api/list?lang=ru&n=12")); }, false},
        {"master list", "/api/v1/servers/list",
         [=]() -> std::optional<std::string> {
           auto statuses = server_status({{"main", "127.0.0.1:1", true}}, origin, {.masterList = kDeadline});
           if (statuses.empty()) return "the list was unavailable";
           return std::nullopt;
         },
         false},
        {"mod archive", archive.substr(archive.find('/', std::string_view("http://").size())),
         [=] { return failure(read_entry_list({archive, std::nullopt, kPaced})); }, true},
        {"Drive file", "/download",
         [=]() -> std::optional<std::string> {
           auto response = download_drive_file(drive, fileId);
           if (!response) return response.error();
           return failure(response->read_up_to(std::size_t(1) << 30));
         },
         true},
        {"update manifest", "/launcher/latest.json",
         [this, failure] {
           std::optional<PartialUpdate> kept;
           return failure(fetch_update(update_source(), kept));
         },
         false},
        {"update package", "/launcher/files/",
         [this, failure] {
           std::optional<PartialUpdate> kept;
           return failure(fetch_update(update_source(), kept));
         },
         true},
    };
  }

  static TempFolder* files_;
  static std::string* manifest_;
  static SigningKey* key_;
  static SubstituteSite* site_;
  TempFolder folder_;
};

TempFolder* EveryRequestBounded::files_ = nullptr;
std::string* EveryRequestBounded::manifest_ = nullptr;
SigningKey* EveryRequestBounded::key_ = nullptr;
SubstituteSite* EveryRequestBounded::site_ = nullptr;

// A server that answers slowly in any phase (a header line every 200 ms, headers without end, a body at 160 B/s)
// is left within the request's limits, whatever the caller.
TEST_F(EveryRequestBounded, HeaderTrickleHeaderFloodAndBodyTrickleEndForEveryCaller) {
  struct Shape {
    const char* name;
    Json fault;
    const char* deadlineText;  // the failure of a caller bounded by a deadline
    const char* pacedText;     // and of one bounded by a pace
  };
  const Shape shapes[] = {
      {"header trickle", {{"headerTrickleMs", 200}}, "Сервер не ответил за 1500 мс",
       "Сервер не прислал заголовки ответа за 1500 мс"},
      {"header flood", {{"headerFlood", true}}, "слишком длинные заголовки ответа",
       "слишком длинные заголовки ответа"},
      {"body trickle", {{"chunkBytes", 16}, {"chunkDelayMs", 100}}, "Сервер не ответил за 1500 мс",
       "Сервер передаёт данные слишком медленно"},
  };
  for (const Caller& caller : callers()) {
    site_->reset();
    publish_manifest();
    const std::optional<std::string> unfaulted = caller.request();
    ASSERT_FALSE(unfaulted) << caller.name << " without a fault: " << *unfaulted;
    for (const Shape& shape : shapes) {
      site_->reset();
      Json fault = shape.fault;
      fault["path"] = caller.path;
      if (fault["path"] == "/launcher/latest.json") fault["body"] = *manifest_;
      site_->add_fault(fault);
      publish_manifest();
      const auto started = Clock::now();
      const std::optional<std::string> failed = caller.request();
      const auto took = Clock::now() - started;
      ASSERT_TRUE(failed) << caller.name << ", " << shape.name;
      // The master list only says it was unavailable; the others name the limit.
      if (std::string(caller.name) != "master list") {
        const std::string expected = caller.paced ? shape.pacedText : shape.deadlineText;
        EXPECT_NE(failed->find(expected), std::string::npos) << caller.name << ", " << shape.name << ": " << *failed;
      }
      EXPECT_LT(took, 5s) << caller.name << ", " << shape.name;
    }
  }
}

}  // namespace
}  // namespace velmora::test
