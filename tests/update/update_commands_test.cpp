#include <gtest/gtest.h>

#include <future>

#include "app/startup.h"
#include "core/deployment.h"
#include "core/identity.h"
#include "game/game_test_support.h"
#include "site/site_fixture.h"
#include "site/update_commands.h"
#include "support/app_fixture.h"
#include "update/update_support.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// How a test publishes a version: the signature, platform entry and address, when not the right ones.
struct Publication {
  std::optional<std::string> signature = std::nullopt;
  std::string platform = "linux-x86_64";
  std::optional<std::string> url = std::nullopt;
};

// The substitute site serving packages from one folder; each test publishes its manifest as a replaced body.
class UpdateCommands : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    files_ = new TempFolder;
    // As the site's own: the running version, for no platform.
    write_text(files_->path() / "latest.json",
               Json({{"version", kLauncherVersion}, {"platforms", Json::object()}}).dump());
    site_ = new SubstituteSite({"--update-manifest", (files_->path() / "latest.json").string()});
    key_ = new SigningKey;
  }
  static void TearDownTestSuite() {
    delete key_;
    delete site_;
    delete files_;
  }

 protected:
  void SetUp() override {
    site_->reset();
    auto deployment = load_deployment(site_->deployment_file());
    ASSERT_TRUE(deployment) << deployment.error();
    deployment->updatePublicKey = key_->public_key();
    app_ = assemble_app_state(std::move(*deployment), known_folders_in(folder_.path()), Settings{});
    unpack_into(make_zip(launcher_tree(std::string(kLauncherVersion))), tree_);
    app_->updateTree = tree_;
  }

  // Publishes `version` with a package of that version, signed with the test key for that version and platform.
  // `kib` of bytes that do not compress make the package larger; `seed` makes another build of the same size.
  std::string publish(const std::string& version, const Publication& how = {}, std::size_t kib = 0, unsigned seed = 1) {
    const std::string name = "velmora-" + version + ".zip";
    write_text(files_->path() / name, make_zip(kib ? large_launcher_tree(version, kib, seed) : launcher_tree(version)));
    const std::string signature =
        how.signature ? *how.signature
                      : key_->sign(files_->path() / name, true, "velmora " + version + " linux-x86_64");
    Json manifest = {{"version", version},
                     {"notes", "Новое"},
                     {"pub_date", "2026-12-01T10:00:00Z"},
                     {"platforms",
                      {{how.platform,
                        {{"url", how.url ? *how.url : site_->origin() + "/launcher/files/" + name},
                         {"signature", signature}}}}}};
    site_->add_fault({{"path", "/launcher/latest.json"}, {"body", manifest.dump()}, {"contentType", "application/json"}});
    return name;
  }

  std::string package_content() {
    return app_->pendingUpdate.with([](auto& pending) {
      std::string content;
      if (!pending) return content;
      EXPECT_TRUE(pending->package.with_content([&](std::string_view bytes) -> Result<void, std::string> {
        content = bytes;
        return {};
      }));
      return content;
    });
  }

  Json check(UpdateSource source) {
    return check_update(*app_, source, [this](const std::string& line) {
      std::lock_guard guard(reportsLock_);
      reports_.push_back(line);
    });
  }
  Json check() { return check(launcher_update_source(*app_)); }

  int requests_for(const std::string& path) {
    int count = 0;
    for (const Json& request : site_->requests()) count += request["target"].get<std::string>().starts_with(path);
    return count;
  }

  static TempFolder* files_;
  static SubstituteSite* site_;
  static SigningKey* key_;
  TempFolder folder_;
  fs::path tree_ = folder_.path() / "opt" / "velmora";
  std::unique_ptr<AppState> app_;
  std::mutex reportsLock_;
  std::vector<std::string> reports_;
};

TempFolder* UpdateCommands::files_ = nullptr;
SubstituteSite* UpdateCommands::site_ = nullptr;
SigningKey* UpdateCommands::key_ = nullptr;

TEST_F(UpdateCommands, DownloadsAVerifiedNewerVersionOnceAndAnswersLaterChecksFromMemory) {
  publish("0.3.0");
  EXPECT_EQ(check(), "0.3.0");
  EXPECT_TRUE(reports_.empty()) << reports_.front();
  EXPECT_EQ(package_content(), read_text(files_->path() / "velmora-0.3.0.zip"));
  auto pending = app_->pendingUpdate.with([](auto& update) { return update ? update->description : Json(); });
  EXPECT_EQ(pending["notes"], "Новое");
  EXPECT_EQ(requests_for("/launcher/files/"), 1);
  auto headers = site_->requests()[0]["headers"];
  EXPECT_EQ(headers["User-Agent"], std::string(kLauncherUserAgent));

  site_->reset();
  EXPECT_EQ(check(), "0.3.0");
  EXPECT_EQ(site_->requests().size(), 0u);
}

TEST_F(UpdateCommands, TwoQuickChecksMakeOneDownloadAndOneNull) {
  publish("0.3.0");
  site_->add_fault({{"path", "/launcher/files/"}, {"delayMs", 800}});
  auto first = std::async(std::launch::async, [this] { return check(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto second = std::async(std::launch::async, [this] { return check(); });
  EXPECT_EQ(second.get(), nullptr);
  EXPECT_EQ(first.get(), "0.3.0");
  EXPECT_EQ(requests_for("/launcher/files/"), 1);
  EXPECT_FALSE(app_->updateCheckBusy.load());
}

TEST_F(UpdateCommands, NoNewerVersionIsNull) {
  for (const std::string& version : {std::string(kLauncherVersion), std::string("0.2.1"), std::string("0.2.2-rc.1")}) {
    site_->reset();
    publish(version);
    EXPECT_EQ(check(), nullptr) << version;
    EXPECT_EQ(requests_for("/launcher/files/"), 0) << version;
  }
  // The site's own manifest announces the running version for no platform at all.
  site_->reset();
  EXPECT_EQ(check(), nullptr);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(UpdateCommands, RefusedUpdatesAreReportedOnceEachAndNeverKept) {
  SigningKey otherKey;
  write_text(files_->path() / "foreign.zip", make_zip(launcher_tree("0.3.0")));
  const std::string foreign = otherKey.sign(files_->path() / "foreign.zip", true, "velmora 0.3.0 linux-x86_64");
  // A release the community really signed, older than the running launcher.
  write_text(files_->path() / "velmora-0.2.1.zip", make_zip(launcher_tree("0.2.1")));
  const std::string older = key_->sign(files_->path() / "velmora-0.2.1.zip", true, "velmora 0.2.1 linux-x86_64");
  const std::string olderUrl = site_->origin() + "/launcher/files/velmora-0.2.1.zip";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string report;
    UpdateSource source;
  };
  const UpdateSource normal = launcher_update_source(*app_);
  UpdateSource tinyManifest = normal;
  tinyManifest.manifestCap = 64;
  UpdateSource tinyPackage = normal;
  tinyPackage.packageCap = 100;
  UpdateSource impatient = normal;
  impatient.packageLimits.body = MinimumPace(2000, std::chrono::milliseconds(500));
  const std::string port = site_->origin().substr(site_->origin().rfind(':') + 1);
  const std::string otherHost = "http://localhost:" + port;
  const Case cases[] = {
      {"a signature by another key", [&] { publish("0.3.0", {.signature = foreign}); },
       "обновление подписано другим ключом", normal},
      {"an older signed release announced as newer",
       [&] { publish("0.3.0", {.signature = older, .url = olderUrl}); },
       "подпись обновления выдана для \"velmora 0.2.1 linux-x86_64\", а не для \"velmora 0.3.0 linux-x86_64\"",
       normal},
      {"a signature for another platform",
       [&] {
         publish("0.3.0", {.signature = key_->sign(files_->path() / "velmora-0.2.1.zip", true,
                                                    "velmora 0.3.0 windows-x86_64")});
       },
       "выдана для \"velmora 0.3.0 windows-x86_64\"", normal},
      {"a signature with a loose comment",
       [&] {
         publish("0.3.0", {.signature = key_->sign(files_->path() / "velmora-0.2.1.zip", true,
                                                    "velmora 0.3.0 linux-x86_64 ")});
       },
       "подпись обновления выдана для", normal},
      {"a package over plain http on another host",
       [&] { publish("0.3.0", {.url = otherHost + "/launcher/files/velmora-0.3.0.zip"}); }, "его адрес не https",
       normal},
      {"a package at a file address", [&] { publish("0.3.0", {.url = "file:///etc/passwd"}); }, "его адрес не https",
       normal},
      {"a redirect to plain http on another host",
       [&] {
         publish("0.3.0");
         site_->add_fault({{"path", "/launcher/files/"},
                           {"status", 302},
                           {"headers", {{"Location", "http://127.0.0.2:" + port + "/launcher/files/velmora-0.3.0.zip"}}}});
       },
       "его адрес не https (http://127.0.0.2:", normal},
      {"a connection closed in the package's headers",
       [&] {
         publish("0.3.0");
         site_->add_fault({{"path", "/launcher/files/"}, {"cutInHeaders", true}});
       },
       std::string(kBrokenAnswerText), normal},
      {"a truncated package",
       [&] {
         publish("0.3.0");
         site_->add_fault({{"path", "/launcher/files/"}, {"cutAfterBytes", 50}});
       },
       "не удалось скачать обновление", normal},
      {"a package trickling in",
       [&] {
         publish("0.3.0");
         site_->add_fault({{"path", "/launcher/files/"}, {"chunkBytes", 1}, {"chunkDelayMs", 100}});
       },
       "не удалось скачать обновление: Сервер передаёт данные слишком медленно", impatient},
      {"a package replaced on the site",
       [&] {
         publish("0.3.0");
         write_text(files_->path() / "velmora-0.3.0.zip", make_zip(launcher_tree("6.6.6")));
       },
       "подпись обновления не сходится", normal},
      {"a manifest over its limit", [&] { publish("0.3.0"); }, "описание обновления слишком большое", tinyManifest},
      {"a package over its limit", [&] { publish("0.3.0"); }, "пакет обновления слишком большой", tinyPackage},
      {"a manifest that is not JSON",
       [&] { site_->add_fault({{"path", "/launcher/latest.json"}, {"body", "<html>"}}); }, "неверное описание обновления",
       normal},
      {"a newer version for another platform only", [&] { publish("0.3.0", {.platform = "windows-x86_64"}); },
       "нет сборки для linux-x86_64", normal},
      {"a site error", [&] { site_->add_fault({{"path", "/launcher/latest.json"}, {"status", 503}}); }, "503", normal},
  };
  for (const Case& c : cases) {
    site_->reset();
    reports_.clear();
    app_->partialUpdate.with([](auto& partial) { partial.reset(); });
    c.arrange();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(check(c.source), nullptr) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.what;
    ASSERT_EQ(reports_.size(), 1u) << c.what;
    EXPECT_NE(reports_[0].find(c.report), std::string::npos) << c.what << ": " << reports_[0];
    EXPECT_FALSE(app_->pendingUpdate.with([](auto& update) { return update.has_value(); })) << c.what;
  }
  EXPECT_FALSE(app_->updateCheckBusy.load());
}

// A line slower than the old average rule but above the pace gets the package; the limits are the product's
// shortened in time, not in rate.
TEST_F(UpdateCommands, ASlowSteadyLineGetsThePackage) {
  publish("0.3.0", {}, 120);
  UpdateSource source = launcher_update_source(*app_);
  source.packageLimits = {.body = MinimumPace(16 * 1024, std::chrono::milliseconds(500)),
                          .stall = std::chrono::milliseconds(1000)};
  // About 40 KiB/s: under the 128 KiB/s the old rule asked for, over the 16 KiB/s pace.
  site_->add_fault({{"path", "/launcher/files/"}, {"chunkBytes", 4096}, {"chunkDelayMs", 100}});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(check(source), "0.3.0") << (reports_.empty() ? "" : reports_.front());
  EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(package_content(), read_text(files_->path() / "velmora-0.3.0.zip"));
}

// A download cut short leaves its bytes for the next check, which asks only for the rest; bytes kept for another
// signed package are never mixed in.
TEST_F(UpdateCommands, TheNextCheckGoesOnFromTheKeptBytes) {
  const std::string name = publish("0.3.0", {}, 60);
  const std::string whole = read_text(files_->path() / name);
  site_->add_fault({{"path", "/launcher/files/"}, {"cutAfterBytes", 20000}, {"times", 1}});
  EXPECT_EQ(check(), nullptr);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(app_->partialUpdate.with([](auto& partial) { return partial ? partial->package.size() : 0; }), 20000u);

  EXPECT_EQ(check(), "0.3.0") << reports_.back();
  Json last = site_->requests().back();
  EXPECT_EQ(last["headers"]["Range"], "bytes=20000-");
  EXPECT_EQ(package_content(), whole);
  EXPECT_FALSE(app_->partialUpdate.with([](auto& partial) { return partial.has_value(); }));

  // Cut again, then the site publishes another build of that version: its signature differs, so it starts over.
  app_->pendingUpdate.with([](auto& pending) { pending.reset(); });
  site_->reset();
  publish("0.3.0", {}, 60, 1);
  site_->add_fault({{"path", "/launcher/files/"}, {"cutAfterBytes", 20000}, {"times", 1}});
  EXPECT_EQ(check(), nullptr);
  site_->reset();
  publish("0.3.0", {}, 60, 2);
  EXPECT_EQ(check(), "0.3.0") << reports_.back();
  ASSERT_FALSE(site_->requests().empty());
  EXPECT_FALSE(site_->requests().back()["headers"].contains("Range"));
  EXPECT_EQ(package_content(), read_text(files_->path() / name));
}

// The package goes to a file as it arrives: refusing an endless one holds none of it in memory.
TEST_F(UpdateCommands, AnEndlessPackageIsRefusedWithoutHoldingIt) {
  publish("0.3.0");
  site_->add_fault({{"path", "/launcher/files/"}, {"endless", true}, {"chunkBytes", 1 << 20}, {"chunkDelayMs", 1}});
  UpdateSource source = launcher_update_source(*app_);
  source.packageCap = 64 << 20;
  const std::size_t growth = peak_memory_growth([&] { EXPECT_EQ(check(source), nullptr); });
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("пакет обновления слишком большой"), std::string::npos) << reports_[0];
  EXPECT_LT(growth, 16u << 20) << growth;
}

TEST_F(UpdateCommands, ALauncherThatCannotReplaceItselfSaysWhyOnce) {
  app_->updateTree.reset();
  app_->noSelfUpdateReason = "нет прав на запись в /usr";
  publish("0.3.0");
  EXPECT_EQ(check(), nullptr);
  EXPECT_EQ(check(), nullptr);
  EXPECT_EQ(reports_, std::vector<std::string>{"нет прав на запись в /usr"});
  EXPECT_EQ(site_->requests().size(), 0u);
}

TEST_F(UpdateCommands, InstallGuardsAndKeepsTheUpdateOnFailure) {
  auto expect_error = [](const Result<void>& result, const char* code, const std::string& message) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, code);
    EXPECT_EQ(result.error().message, message);
  };
  expect_error(install_update(*app_), "no_update", "Обновление не найдено");

  publish("0.3.0");
  ASSERT_EQ(check(), "0.3.0");
  {
    install_game_as(folder_.path() / "game", "Vintagestory.exe", "");
    OutsideGame game(folder_.path() / "game", folder_.path() / "game-data");
    expect_error(install_update(*app_), "game_running", "Закройте Vintage Story и попробуйте снова");
  }
  app_->pendingUpdate.with([this](auto& update) {
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, "0.3.0");
    // A package that does not unpack fails the install and stays for another attempt; the tree is untouched.
    update->package = package_file("not a zip");
  });
  const auto before = tree_listing(tree_);
  auto failed = install_update(*app_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "update_failed");
  EXPECT_NE(failed.error().message.find("не читается"), std::string::npos) << failed.error().message;
  EXPECT_TRUE(app_->pendingUpdate.with([](auto& update) { return update.has_value(); }));
  EXPECT_EQ(tree_listing(tree_), before);
}

}  // namespace
}  // namespace velmora::test
