#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mods/sync_fixture.h"

namespace velmora::test {
namespace {

// The test server: no Drive folder, so the site attempt's own outcome is the sync's.
constexpr const char* kServer = "test";
constexpr const char* kArchivePath = "/api/v1/servers/demo-local/client-mods/archive";
constexpr std::size_t kLarge = 3'000'000;

struct Served {
  std::vector<TestEntry> entries;
  std::string archive;
};

// A small mod, then a large one for the faults to cut.
Served two_mods(std::uint32_t seed) {
  Served served{{{"small.zip", filler_bytes(40'000, seed)}, {"large.zip", filler_bytes(kLarge, seed + 1)}}, {}};
  served.archive = build_test_archive(served.entries);
  return served;
}

std::map<std::string, std::string> contents(const Served& served) {
  std::map<std::string, std::string> files;
  for (const TestEntry& entry : served.entries) files[entry.name] = entry.data;
  return files;
}

// The first byte a "bytes=A-B" range asks for.
std::uint64_t range_start(const Json& request) {
  const std::string range = request["range"];
  return std::stoull(range.substr(range.find('=') + 1));
}

Json archive_fault(Json fault) {
  fault["path"] = kArchivePath;
  return fault;
}

class ResumedSync : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    select(kServer);
    store_password(kServer, "ключ от ворот");
  }

  std::filesystem::path staging() const { return profile(kServer) / ".mods-download"; }

  // The tail passes untouched; the data request after it meets `fault`.
  void fault_data_request(Json fault) {
    site().add_fault(archive_fault({{"times", 1}}));
    fault["times"] = fault.value("times", 1);
    site().add_fault(archive_fault(fault));
  }
};

TEST_F(ResumedSync, ACutInsideAnEntryContinuesFromTheFirstMissingByte) {
  const Served served = two_mods(1);
  serve_archive(served.archive, kServer);
  fault_data_request({{"cutAfterBytes", 2'000'000}});

  const Json result = sync_ok();
  EXPECT_EQ(result["updated"], 2);
  EXPECT_EQ(installed(kServer), contents(served));
  const auto requests = archive_requests(kServer);
  ASSERT_EQ(requests.size(), 3u) << Json(requests).dump();
  // The continuation starts where the cut came and names the version it continues.
  EXPECT_EQ(range_start(requests[2]), range_start(requests[1]) + 2'000'000);
  EXPECT_FALSE(requests[2]["ifRange"].get<std::string>().empty());
  // What the sync moved: each byte of the data once, and nothing of it again.
  EXPECT_EQ(result["bytes"], 40'000 + kLarge);
  EXPECT_FALSE(std::filesystem::exists(staging()));
}

TEST_F(ResumedSync, AnArchiveReplacedAtTheCutFailsInsteadOfSplicingTwoVersions) {
  // The site's own archive, re-uploaded with moved entries as the first data request breaks.
  fault_data_request({{"cutAfterBytes", 200}, {"replaceArchive", true}});
  auto result = sync();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("Архив изменился во время загрузки: ")) << result.error().message;
  const auto requests = archive_requests(kServer);
  ASSERT_EQ(requests.size(), 3u) << Json(requests).dump();
  EXPECT_EQ(range_start(requests[2]), range_start(requests[1]) + 200);

  // The next sync reads the new directory and installs the new version whole.
  EXPECT_GE(sync_ok()["updated"].get<int>(), 1);
}

TEST_F(ResumedSync, ALaterSyncContinuesTheKeptPartOfTheSameArchive) {
  const Served served = two_mods(7);
  serve_archive(served.archive, kServer);
  // The data request breaks and the site stays away for every reconnection.
  fault_data_request({{"cutAfterBytes", 2'000'000}});
  site().add_fault(archive_fault({{"times", 4}, {"status", 503}}));
  auto failed = sync();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (CommandError{"mods_sync", "Загрузка оборвалась"}));
  // Nothing half-received is installed; the verified small mod is.
  EXPECT_EQ(installed(kServer), (std::map<std::string, std::string>{{"small.zip", served.entries[0].data}}));
  const auto kept = std::filesystem::file_size(staging() / "large.zip");
  EXPECT_GT(kept, 1'900'000u);
  EXPECT_TRUE(std::filesystem::exists(staging() / "large.zip.resume"));

  site().reset();
  serve_archive(served.archive, kServer);
  const Json second = sync_ok();
  EXPECT_EQ(second["updated"], 1);
  EXPECT_EQ(second["bytes"], kLarge - kept);
  EXPECT_EQ(installed(kServer), contents(served));
  const auto requests = archive_requests(kServer);
  ASSERT_EQ(requests.size(), 2u) << Json(requests).dump();
  const std::size_t dataStart = served.archive.find(served.entries[1].data);
  EXPECT_EQ(requests[1]["range"], "bytes=" + std::to_string(dataStart + kept) + "-" +
                                      std::to_string(dataStart + kLarge - 1));
}

TEST_F(ResumedSync, AKeptPartOfAnotherArchiveVersionStartsTheEntryOver) {
  const Served served = two_mods(9);
  serve_archive(served.archive, kServer);
  fault_data_request({{"cutAfterBytes", 2'000'000}});
  site().add_fault(archive_fault({{"times", 4}, {"status", 503}}));
  ASSERT_FALSE(sync());
  ASSERT_TRUE(std::filesystem::exists(staging() / "large.zip.resume"));

  // The archive on the site was rebuilt with other bytes in the meantime.
  site().reset();
  const Served rebuilt = two_mods(11);
  serve_archive(rebuilt.archive, kServer);
  const Json second = sync_ok();
  EXPECT_EQ(second["updated"], 2);
  EXPECT_EQ(installed(kServer), contents(rebuilt));
  const auto requests = archive_requests(kServer);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["range"], "bytes=0-" + std::to_string(rebuilt.archive.find("PK\x01\x02") - 1));
}

TEST_F(ResumedSync, WithoutAValidatorACutEndsTheAttempt) {
  const Served served = two_mods(13);
  serve_archive(served.archive, kServer);
  // A site that never names the archive's version: the tail, the cut data request and anything after it come
  // without an ETag (the site sends no Last-Modified for archives). Faults apply one per request, first match
  // first, so the validator's removal goes into each of them.
  const Json noETag = {{"ETag", nullptr}};
  site().add_fault(archive_fault({{"times", 1}, {"headers", noETag}}));
  site().add_fault(archive_fault({{"times", 1}, {"headers", noETag}, {"cutAfterBytes", 2'000'000}}));
  site().add_fault(archive_fault({{"headers", noETag}}));
  auto result = sync();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Загрузка оборвалась");
  EXPECT_FALSE(std::filesystem::exists(staging() / "large.zip.resume"));
  // The cut was not followed by a continuation.
  const auto requests = archive_requests(kServer);
  ASSERT_EQ(requests.size(), 2u) << Json(requests).dump();
  for (const Json& request : requests) EXPECT_EQ(request["ifRange"], "") << request.dump();
}

TEST_F(ResumedSync, CancellingStopsAtThePieceInFlightAndInstallsNothingHalfReceived) {
  const Served served = two_mods(15);
  serve_archive(served.archive, kServer);
  // Slow pieces, so the cancel arrives mid-entry.
  site().add_fault(archive_fault({{"chunkBytes", 65536}, {"chunkDelayMs", 20}}));
  std::atomic<bool> done{false};
  Result<Json> result = Json();
  std::thread running([&] {
    result = sync();
    done = true;
  });
  // The large entry's record appears as its data begins.
  while (!done && !std::filesystem::exists(staging() / "large.zip.resume")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(*cancel_sync_mods(app()), Json(true));
  running.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (CommandError{"mods_cancelled", "Обновление модов отменено"}));
  EXPECT_EQ(installed(kServer), (std::map<std::string, std::string>{{"small.zip", served.entries[0].data}}));
  EXPECT_FALSE(app().modSyncBusy.load());
  EXPECT_EQ(*cancel_sync_mods(app()), Json(false));

  // The next sync is not cancelled by the old wish and finishes the job.
  site().reset();
  serve_archive(served.archive, kServer);
  EXPECT_EQ(sync_ok()["updated"].get<int>() >= 1, true);
  EXPECT_EQ(installed(kServer), contents(served));
}

}  // namespace
}  // namespace velmora::test
