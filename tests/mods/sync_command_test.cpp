#include <gtest/gtest.h>

#include <thread>

#include "game/game_test_support.h"
#include "mods/managed_set.h"
#include "mods/sync_fixture.h"

namespace velmora::test {
namespace {

using ModSyncCommand = SyncTest;

const Json kNothing = Json::parse(R"({"updated":0,"removed":0,"fallback":false})");

TEST_F(ModSyncCommand, GuardsAnswerInOrderWithoutTouchingAnything) {
  select("nowhere");
  EXPECT_EQ(sync_ok(), kNothing);

  // A password is asked for before anything else happens, even with a game running.
  select("test");
  app().runningServer.with([](auto& running) { running = "main"; });
  auto noPassword = sync();
  ASSERT_FALSE(noPassword);
  EXPECT_EQ(noPassword.error(), (CommandError{"mods_password", "Не указан пароль сервера"}));

  // A running game: nothing is done, and that is not an error.
  select("main");
  EXPECT_EQ(sync_ok(), kNothing);
  app().runningServer.with([](auto& running) { running.reset(); });

  app().modSyncBusy = true;
  auto busy = sync();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), (CommandError{"mods_busy", "Моды уже обновляются"}));
  app().modSyncBusy = false;

  EXPECT_TRUE(site().requests().empty());
  EXPECT_FALSE(std::filesystem::exists(app().folders.profiles()));

  // The flag is clear again after a run, whatever its outcome.
  site().add_fault({{"path", "/mods/download/"}, {"status", 500}, {"times", 1}});
  site().add_fault({{"path", "/embeddedfolderview"}, {"status", 500}, {"times", 2}});
  EXPECT_FALSE(sync());
  EXPECT_FALSE(app().modSyncBusy);
  EXPECT_EQ(sync_ok()["updated"], 6);
}

TEST_F(ModSyncCommand, AServerWithoutArchiveIsLeftAloneEvenWithADriveFolder) {
  Json deployment = site().deployment();
  deployment["servers"][0].erase("modsArchive");
  ASSERT_TRUE(deployment["servers"][0].contains("modsFolder"));
  write_text(root_.path() / "deployment.json", deployment.dump());
  auto loaded = load_deployment(root_.path() / "deployment.json");
  ASSERT_TRUE(loaded) << loaded.error();
  auto app = assemble_app_state(std::move(*loaded), known_folders_in(root_.path()), Settings{});
  std::ostringstream events;
  platform::HeadlessShell shell(events, std::nullopt);
  Pools pools;
  auto result = sync_mods(*app, shell, pools, {});
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, kNothing);
  EXPECT_FALSE(std::filesystem::exists(app->folders.profiles()));
  EXPECT_TRUE(site().requests().empty());
}

TEST_F(ModSyncCommand, ASecondSyncWhileOneRunsIsRefused) {
  site().add_fault({{"path", "/mods/download/"}, {"times", 1}, {"delayMs", 1500}});
  std::thread first([this] { EXPECT_EQ(sync_ok()["updated"], 6); });
  while (!app().modSyncBusy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto second = sync();
  first.join();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, "mods_busy");
  EXPECT_EQ(sync_ok(), kNothing);
}

TEST_F(ModSyncCommand, DriveFolderReplacesAFailedSite) {
  std::filesystem::create_directories(mods());
  write_managed_set(state_file(), {"old.zip"}).ok();
  site().add_fault({{"path", "/mods/download/"}, {"status", 503}});

  const Json result = sync_ok();
  EXPECT_EQ(result, Json::parse(R"({"updated":6,"removed":0,"fallback":true})"));
  EXPECT_EQ(read_managed_set(state_file()),
            (ManagedSet{"duskmerequests_0.9.1.zip", "factionbanners_2.0.0.zip", "forge&anvil_1.1.0.zip", "old.zip",
                        "velmoracore_1.4.2.zip", "velmorahud_1.0.3.zip", "Боссы Велморы_1.0.0.zip"}));
  EXPECT_EQ(installed().size(), 6u);

  // Unchanged Drive files are not fetched again; a touched one is, even with equal content.
  EXPECT_EQ(sync_ok()["updated"], 0);
  site().control("drive-touch?name=velmorahud_1.0.3.zip&time=" +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count() +
                                3600));
  EXPECT_EQ(sync_ok()["updated"], 1);
}

// Under a mod's name only a regular file is a copy: both sources replace a link (to a device or to a file
// outside) or a folder there, and nothing outside is touched.
TEST_F(ModSyncCommand, BothSourcesReplaceWhatIsNotARegularFileUnderAModsName) {
  const std::filesystem::path outside = root_.path() / "outside.zip";
  write_text(outside, "the player's own");
  for (bool drive : {false, true}) {
    SCOPED_TRACE(drive ? "Drive" : "site");
    if (drive) site().add_fault({{"path", "/mods/download/"}, {"status", 503}});
    EXPECT_EQ(sync_ok()["updated"], 6);
    std::filesystem::remove(mods() / "velmorahud_1.0.3.zip");
    std::filesystem::create_symlink("/dev/zero", mods() / "velmorahud_1.0.3.zip");
    std::filesystem::remove(mods() / "velmoracore_1.4.2.zip");
    std::filesystem::create_directory(mods() / "velmoracore_1.4.2.zip");
    std::filesystem::remove(mods() / "factionbanners_2.0.0.zip");
    std::filesystem::create_symlink(outside, mods() / "factionbanners_2.0.0.zip");

    const Json again = sync_ok();
    EXPECT_EQ(again["updated"], 3);
    EXPECT_EQ(again["fallback"], drive);
    for (const char* name : {"velmorahud_1.0.3.zip", "velmoracore_1.4.2.zip", "factionbanners_2.0.0.zip"}) {
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(mods() / name))) << name;
    }
    EXPECT_EQ(read_text(outside), "the player's own");
    std::filesystem::remove_all(mods());
  }
}

TEST_F(ModSyncCommand, ADriveDownloadCutOnceIsFetchedAgain) {
  site().add_fault({{"path", "/mods/download/"}, {"status", 503}});
  // Every probe answers whole; the first download of the first selected file is cut.
  site().add_fault({{"path", "/download"}, {"times", 6}});
  site().add_fault({{"path", "/download"}, {"times", 1}, {"cutAfterBytes", 100}});
  const Json result = sync_ok();
  EXPECT_EQ(result["updated"], 6);
  EXPECT_EQ(installed().size(), 6u);
}

TEST_F(ModSyncCommand, BothSourcesFailingGiveTheCombinedText) {
  select("main");
  site().add_fault({{"path", "/mods/download/"}, {"status", 401}});
  site().add_fault({{"path", "/download"}, {"html", true}});
  auto result = sync();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (CommandError{"mods_sync", "Сайт: Сервер не принял пароль. Google Диск: Google Диск не отдал файл"}));
  EXPECT_TRUE(installed().empty());
}

TEST_F(ModSyncCommand, ADriveFileWithoutSizeOrDateEndsTheDriveAttempt) {
  // A body sent in chunks has no Content-Length; the date header can simply be missing.
  for (const Json& fault : {Json{{"endless", true}}, Json{{"headers", {{"Last-Modified", nullptr}}}}}) {
    SCOPED_TRACE(fault.dump());
    site().reset();
    site().add_fault({{"path", "/mods/download/"}, {"status", 503}});
    Json drive = fault;
    drive["path"] = "/download";
    site().add_fault(drive);
    auto result = sync();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Сайт: Сервер ответил ошибкой 503. Google Диск: Google Диск не сообщил размер и дату файла");
  }
}

TEST_F(ModSyncCommand, ProgressIsThinnedButTheEndOfEachFileSetArrives) {
  std::vector<Json> sent;
  auto now = ProgressEmitter::Clock::time_point{};
  ProgressEmitter progress([&](const Json& payload) { sent.push_back(payload); }, [&] { return now; });
  progress.check();
  progress.download("a.zip", 10, 100);   // 0 ms after the check: dropped
  now += std::chrono::milliseconds(100);
  progress.download("a.zip", 20, 100);   // 100 ms: sent
  now += std::chrono::milliseconds(99);
  progress.download("a.zip", 30, 100);   // 99 ms: dropped
  progress.download("b.zip", 100, 100);  // done equals total: always sent
  now += std::chrono::milliseconds(1);
  progress.download("b.zip", 100, 100);  // too soon, but complete
  progress.check();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[1], Json::parse(R"({"phase":"download","file":"a.zip","done":20,"total":100})"));
  EXPECT_EQ(sent[2]["done"], 100);
  EXPECT_EQ(sent[4]["phase"], "check");
}

}  // namespace
}  // namespace velmora::test
