#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

#include "mods/drive_source.h"
#include "platform/process.h"
#include "platform/shared_output_file.h"
#include "site/site_fixture.h"
#include "support/temp_folder.h"
#include "test_paths.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// `velmora invoke sync_mods` over scratch folders, pointed at a site; in a private process list when the machine
// allows one, so that games of tests running at the same time do not stop the sync.
struct SyncRun {
  std::filesystem::path root;
  std::filesystem::path deployment;

  Result<platform::ChildProcess, std::string> start() const {
    auto output = platform::SharedOutputFile::create(root / "out", platform::FileKind::sharedFile);
    auto errors = platform::SharedOutputFile::create(root / "err", platform::FileKind::sharedFile);
    if (!output || !errors) return err(std::string("cannot create the output files"));
    std::vector<std::string> all;
    if (private_list()) all = {"--user", "--map-root-user", "--pid", "--fork", "--kill-child", "--mount-proc", "/usr/bin/env"};
    for (std::string word : {"XDG_CONFIG_HOME=" + (root / "config").string(), "XDG_DATA_HOME=" + (root / "data").string(),
                             "VELMORA_DEPLOYMENT=" + deployment.string(), std::string(VELMORA_BINARY),
                             std::string("invoke"), std::string("sync_mods")}) {
      all.push_back(std::move(word));
    }
    return platform::spawn({.program = private_list() ? "/usr/bin/unshare" : "/usr/bin/env",
                            .arguments = all,
                            .workingFolder = root,
                            .output = output->first(),
                            .errors = errors->first()});
  }

  static bool private_list() {
    static const bool available = [] {
      auto probe = platform::spawn({.program = "/usr/bin/unshare",
                                    .arguments = {"--user", "--map-root-user", "--pid", "--fork", "--mount-proc", "/bin/true"},
                                    .workingFolder = "/",
                                    .output = platform::OutputTarget::nothing(),
                                    .errors = platform::OutputTarget::nothing()});
      return probe && probe->wait() == 0;
    }();
    return available;
  }

  std::filesystem::path mods() const { return root / "config" / "Velmora" / "profiles" / "main" / "Mods"; }
  std::filesystem::path staging() const { return root / "config" / "Velmora" / "profiles" / "main" / ".mods-download"; }
};

// The server's mod files as the site's Drive folder hands them out.
std::map<std::string, std::string> server_mods(SubstituteSite& site) {
  const DriveSource drive{site.deployment()["servers"][0]["modsFolder"].get<std::string>(), site.origin(), site.origin(),
                          {.body = MinimumPace(16 * 1024, 5s), .connect = 5s, .stall = 5s}};
  std::map<std::string, std::string> files;
  const auto listed = list_drive_folder(drive);
  for (const DriveEntry& entry : listed.value()) {
    auto body = download_drive_file(drive, entry.id).value().read_up_to(std::size_t{1} << 30);
    files[entry.name] = body.value();
  }
  return files;
}

std::map<std::string, std::string> folder_files(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    files[item.path().filename().string()] = read_text(item.path());
  }
  return files;
}

using SyncFromCommandLine = SharedSiteTest;

TEST_F(SyncFromCommandLine, InstallsTheServerBuildThenAnswersNothingForOneTailRequest) {
  TempFolder root;
  const SyncRun run{root.path(), site().deployment_file()};
  auto first = run.start();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->wait(), 0) << read_text(root.path() / "err");
  // The answer names the bytes received: every byte of the six stored mods, once.
  const auto served = server_mods(site());
  std::size_t bytes = 0;
  for (const auto& [name, content] : served) bytes += content.size();
  EXPECT_EQ(read_text(root.path() / "out"),
            "{\"updated\":6,\"removed\":0,\"fallback\":false,\"bytes\":" + std::to_string(bytes) + "}\n");
  const std::string events = read_text(root.path() / "err");
  std::size_t lines = 0;
  for (std::size_t at = 0, end; (end = events.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    EXPECT_EQ(Json::parse(events.substr(at, end - at))["event"], "mods-progress");
  }
  EXPECT_GE(lines, 2u);
  EXPECT_EQ(folder_files(run.mods()), served);

  site().reset();
  auto second = run.start();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->wait(), 0);
  EXPECT_EQ(read_text(root.path() / "out"), "{\"updated\":0,\"removed\":0,\"fallback\":false,\"bytes\":0}\n");
  const Json requests = site().requests();
  ASSERT_EQ(requests.size(), 1u) << requests.dump();
  EXPECT_EQ(requests[0]["headers"]["Range"], "bytes=-65557");
}

// The launcher is killed at random moments of its download; Mods must only ever hold whole files, old or new, and
// the next run must finish the job.
TEST(SyncKilled, ModsHoldsOnlyWholeFilesAndTheNextRunFinishes) {
  SubstituteSite site({"--mod-padding", "2000000",
                       "--fault", R"({"path":"/mods/download/","chunkBytes":65536,"chunkDelayMs":4})"});
  const auto expected = server_mods(site);
  TempFolder root;
  const SyncRun run{root.path(), site.deployment_file()};
  std::filesystem::create_directories(run.mods());
  std::map<std::string, std::string> old;
  for (const auto& [name, bytes] : expected) old[name] = "an older build of " + name;
  for (const auto& [name, bytes] : old) write_text(run.mods() / name, bytes);

  std::uint64_t total = 0;
  for (const auto& [name, bytes] : expected) total += bytes.size();
  std::mt19937_64 random(std::random_device{}());
  int killedMidway = 0;
  for (int round = 0; round < 6; ++round) {
    const std::uint64_t killAt = std::uniform_int_distribution<std::uint64_t>(1, total - 1)(random);
    auto launcher = run.start();
    ASSERT_TRUE(launcher.ok()) << launcher.error();
    while (!launcher->try_wait()) {
      // Bytes received so far: the files already moved into Mods and the one being staged.
      std::uint64_t received = 0;
      std::error_code error;
      for (const auto& item : std::filesystem::directory_iterator(run.staging(), error)) {
        received += item.file_size(error);
      }
      for (const auto& [name, bytes] : expected) {
        if (std::filesystem::file_size(run.mods() / name, error) == bytes.size() && !error) received += bytes.size();
      }
      if (received >= killAt) {
        launcher->kill();
        ++killedMidway;
        break;
      }
      std::this_thread::sleep_for(200us);
    }
    launcher->wait();
    for (const auto& [name, bytes] : folder_files(run.mods())) {
      EXPECT_TRUE(bytes == expected.at(name) || bytes == old.at(name)) << "round " << round << ": " << name;
    }
  }
  EXPECT_GT(killedMidway, 0);

  auto last = run.start();
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->wait(), 0) << read_text(root.path() / "err");
  EXPECT_EQ(folder_files(run.mods()), expected);
}

}  // namespace
}  // namespace velmora::test
