#include "mods/sync_fixture.h"

#include "game/game_test_support.h"

namespace velmora::test {

using namespace std::chrono_literals;

void SyncTest::SetUp() {
  SharedSiteTest::SetUp();
  auto deployment = load_deployment(site().deployment_file());
  ASSERT_TRUE(deployment) << deployment.error();
  app_ = assemble_app_state(std::move(*deployment), known_folders_in(root_.path()), Settings{});
}

void SyncTest::select(const std::string& server) {
  app_->settings.with([&](Settings& settings) { settings.selectedServer = server; });
}

void SyncTest::store_password(const std::string& server, const std::string& password) {
  app_->settings.with([&](Settings& settings) { settings.serverPasswords[server] = password; });
}

Result<Json> SyncTest::sync() {
  return sync_mods(*app_, shell_, pools_, {.limits = HttpLimits{.body = MinimumPace(16 * 1024, 5s), .connect = 5s, .stall = 2s}});
}

Json SyncTest::sync_ok() {
  auto result = sync();
  if (!result) {
    ADD_FAILURE() << result.error().code << ": " << result.error().message;
    return Json();
  }
  return *result;
}

std::filesystem::path SyncTest::profile(const std::string& server) const {
  return app_->folders.profiles() / server;
}

void SyncTest::serve_archive(const std::string& bytes, const std::string& server) {
  const auto file = root_.path() / ("archive-" + server + ".zip");
  write_text(file, bytes);
  site().control("archive?server=" + server + "&file=" + url_encoded(file.string()));
}

std::vector<Json> SyncTest::archive_requests(const std::string& server) {
  const std::string url = site().deployment()["servers"][server == "main" ? 0 : 1]["modsArchive"].get<std::string>();
  const std::string path = url.substr(site().origin().size());
  std::vector<Json> found;
  for (const Json& request : site().requests()) {
    if (request["target"].get<std::string>().rfind(path, 0) != 0) continue;
    const Json& headers = request["headers"];
    found.push_back({{"range", headers.value("Range", "")},
                     {"password", headers.contains("X-Server-Password") ? headers["X-Server-Password"] : Json()}});
  }
  return found;
}

std::vector<Json> SyncTest::events() { return shell_.events(); }

std::map<std::string, std::string> SyncTest::installed(const std::string& server) const {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(mods(server), error)) {
    files[item.path().filename().string()] = read_text(item.path());
  }
  return files;
}

}  // namespace velmora::test
