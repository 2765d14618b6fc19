#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "core/app_state.h"
#include "core/command.h"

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

// The same over a state already built and a command table of the caller's; the state goes when this returns.
int run_invoke_on(std::unique_ptr<AppState> app, std::span<const Command> commands, const InvokeRequest& request,
                  std::ostream& out, std::ostream& events);

}  // namespace velmora
