#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace velmora {

// velmora invoke COMMAND [ARGS_JSON] [--pick PATH] [--wait-game]
struct InvokeRequest {
  std::string command;
  std::string argumentsJson = "{}";
  std::optional<std::string> pick;
  bool waitGame = false;
};

Result<InvokeRequest, std::string> parse_invoke(const std::vector<std::string>& arguments);

// Runs one command as the window would and prints its answer; returns the process exit status.
int run_invoke(const InvokeRequest& request, std::ostream& out, std::ostream& events);

}  // namespace velmora
