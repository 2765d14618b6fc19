#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/process.h"
#include "support/temp_folder.h"

namespace velmora::test {

// The built substitute community site (build/tools/site/velmora-site).
std::filesystem::path substitute_site_program();

// The substitute site as a real process on a free loopback port, with its own deployment file; stopped by its pid
// when the object goes.
class SubstituteSite {
 public:
  // `options` are the site's command-line options (see tools/site/README.md), e.g. {"--probe", "silent"}.
  explicit SubstituteSite(std::vector<std::string> options = {});
  SubstituteSite(const SubstituteSite&) = delete;
  SubstituteSite& operator=(const SubstituteSite&) = delete;
  ~SubstituteSite();

  // "http://127.0.0.1:PORT", or https with the options --tls-cert and --tls-key
  const std::string& origin() const { return origin_; }
  // The VELMORA_DEPLOYMENT file that points the launcher at this site.
  const std::filesystem::path& deployment_file() const { return deploymentFile_; }
  // The deployment file's content.
  Json deployment() const;
  int probe_port() const { return probePort_; }

  // The control endpoints: faults for the next requests, a reset to the start-up state, the request log.
  void add_fault(const Json& fault);
  void reset();
  Json requests();
  Json control(const std::string& pathAndQuery);

 private:
  TempFolder folder_;
  std::optional<platform::ChildProcess> process_;
  std::string origin_;
  std::filesystem::path deploymentFile_;
  int probePort_ = 0;
};

// Percent-encodes every byte but ASCII letters, digits and "-._~", for query values.
std::string url_encoded(std::string_view text);

// A suite whose tests share one substitute site started with default options; every test starts from a reset site.
class SharedSiteTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  void SetUp() override;
  static SubstituteSite& site();

 private:
  static std::unique_ptr<SubstituteSite> site_;
};

}  // namespace velmora::test
