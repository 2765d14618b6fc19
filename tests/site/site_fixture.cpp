#include "site/site_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "site/http_client.h"
#include "test_paths.h"

namespace velmora::test {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);

Json get_json(const std::string& url) {
  auto response = http_get({url, {}, {.body = OverallDeadline(std::chrono::seconds(20)), .connect = std::chrono::seconds(5)}});
  if (!response) throw std::runtime_error(url + ": " + response.error());
  auto body = response->read_up_to(64 * 1024 * 1024);
  if (!body) throw std::runtime_error(url + ": " + body.error());
  auto value = parse_json_strict(*body);
  if (!value) throw std::runtime_error(url + ": " + value.error() + ": " + *body);
  return *value;
}

}  // namespace

std::filesystem::path substitute_site_program() {
  return std::filesystem::path(VELMORA_BINARY).parent_path() / "tools" / "site" / "velmora-site";
}

std::string url_encoded(std::string_view text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

SubstituteSite::SubstituteSite(std::vector<std::string> options) {
  deploymentFile_ = folder_.path() / "deployment.json";
  const auto outputFile = folder_.path() / "site-output.txt";
  const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) throw std::runtime_error("cannot create " + outputFile.string());

  std::vector<std::string> arguments = {"--deployment-out", deploymentFile_.string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  auto started = platform::spawn({substitute_site_program(), arguments, folder_.path(),
                                  platform::OutputTarget::file(output), platform::OutputTarget::file(output)});
  ::close(output);
  if (!started) throw std::runtime_error("cannot start the substitute site: " + started.error());
  process_.emplace(std::move(*started));

  // "listening on PORT", "probe on PORT" and "origin ORIGIN" come together once the deployment file is in place.
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  for (;;) {
    const std::string text = read_text(outputFile);
    const auto at = text.find("\norigin ");
    const auto end = at == std::string::npos ? std::string::npos : text.find('\n', at + 1);
    if (end != std::string::npos) {
      origin_ = text.substr(at + 8, end - at - 8);
      break;
    }
    if (process_->try_wait() || std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the substitute site did not start: " + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string address = deployment()["servers"][0]["address"].get<std::string>();
  probePort_ = std::stoi(address.substr(address.rfind(':') + 1));
}

SubstituteSite::~SubstituteSite() {
  if (process_) {
    process_->kill();
    process_->wait();
  }
}

Json SubstituteSite::deployment() const {
  auto value = parse_json_strict(read_text(deploymentFile_));
  if (!value) throw std::runtime_error("deployment file: " + value.error());
  return *value;
}

Json SubstituteSite::control(const std::string& pathAndQuery) { return get_json(origin_ + "/__control/" + pathAndQuery); }

void SubstituteSite::add_fault(const Json& fault) { control("faults?spec=" + url_encoded(to_compact_json(fault))); }

void SubstituteSite::reset() { control("reset"); }

Json SubstituteSite::requests() { return control("requests"); }

std::unique_ptr<SubstituteSite> SharedSiteTest::site_;

void SharedSiteTest::SetUpTestSuite() { site_ = std::make_unique<SubstituteSite>(); }

void SharedSiteTest::TearDownTestSuite() { site_.reset(); }

void SharedSiteTest::SetUp() { site().reset(); }

SubstituteSite& SharedSiteTest::site() { return *site_; }

}  // namespace velmora::test
