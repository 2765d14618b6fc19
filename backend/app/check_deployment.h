#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/deployment.h"
#include "core/settings.h"

namespace velmora {

// One question the launcher will ask of the deployment's sites, answered.
struct DeploymentCheck {
  std::string name;    // "новости", "архив модов «main»", ...
  bool ok = false;
  std::string detail;  // what was found, or what is wrong and what the launcher will do about it
};

// Asks the sites every question the launcher will ask, in the order the player meets them. The stored passwords
// are those the launcher would send for the servers whose archive needs one.
std::vector<DeploymentCheck> check_deployment_sites(const Deployment& deployment, const Settings& settings);

// velmora --check-deployment FILE: the file validated as start-up validates an override, then the site checks,
// one line each. Exit status 0 when every check passes, 1 when one fails, 3 when the file itself is refused.
int run_check_deployment(const std::filesystem::path& file, std::ostream& out);

}  // namespace velmora
