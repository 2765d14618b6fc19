#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/deployment.h"
#include "mods/mod_sync.h"
#include "mods/test_archive.h"
#include "platform/headless_shell.h"
#include "site/site_fixture.h"
#include "support/app_fixture.h"
#include "support/temp_folder.h"

namespace velmora::test {

// A launcher state pointed at the shared substitute site, over scratch folders; syncs see only this test's games.
class SyncTest : public SharedSiteTest {
 protected:
  void SetUp() override;

  AppState& app() { return *app_; }
  void select(const std::string& server);
  void store_password(const std::string& server, const std::string& password);

  Result<Json> sync();
  Json sync_ok();

  std::filesystem::path profile(const std::string& server = "main") const;
  std::filesystem::path mods(const std::string& server = "main") const { return profile(server) / "Mods"; }
  std::filesystem::path state_file(const std::string& server = "main") const {
    return profile(server) / "mods-state.json";
  }

  // Makes the site serve these bytes as the server's archive.
  void serve_archive(const std::string& bytes, const std::string& server = "main");
  // The requests the site logged for the archive of that server, as {"range", "ifRange", "password"} objects.
  std::vector<Json> archive_requests(const std::string& server = "main");
  std::vector<Json> events();

  // The files in Mods with their content.
  std::map<std::string, std::string> installed(const std::string& server = "main") const;

  TempFolder root_;

 private:
  std::ostringstream events_;
  platform::HeadlessShell shell_{events_, std::nullopt};
  Pools pools_;
  std::unique_ptr<AppState> app_;
};

}  // namespace velmora::test
