#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <httplib.h>

#include "content.h"
#include "faults.h"
#include "mods.h"
#include "options.h"

namespace site {

// The requests the site has answered (control requests aside), for tests that check what a client sent.
class RequestLog {
 public:
  void add(const httplib::Request& request);
  Json list();
  void clear();

 private:
  static constexpr std::size_t kKept = 2000;
  std::mutex lock_;
  std::deque<Json> records_;
};

// What the control endpoints change while the site runs; `reset` brings back the start-up values.
struct LiveSettings {
  std::string mapPolicy;
  std::string probeMode;
  std::map<std::string, bool> archiveReplaced;      // by server id
  std::map<std::string, std::shared_ptr<const std::string>> archiveUploaded;  // by server id, set by a test
  std::map<std::string, int> wrongPasswords;        // by server id
  std::map<std::string, std::chrono::steady_clock::time_point> lockedUntil;
  std::map<std::string, std::int64_t> driveModified;  // by mod file name, after a touch
};

struct Site {
  Options options;
  SiteContent content;
  ModLibrary mods;
  std::string origin;  // "http://127.0.0.1:PORT"
  int probePort = 0;
  Json servers;  // the catalog pointed at this site, as the deployment file holds it
  std::map<std::string, std::string> archivePaths;  // request path → server id
  std::map<std::string, std::string> driveFolders;  // Drive folder id → server id
  std::shared_ptr<const std::string> masterList;

  FaultBook faults;
  RequestLog log;
  std::mutex liveLock;
  LiveSettings live;

  LiveSettings start_settings() const;
  template <class F>
  auto with_live(F change) {
    std::lock_guard guard(liveLock);
    return change(live);
  }
};

}  // namespace site
