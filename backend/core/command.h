#pragma once

#include <functional>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "base/result.h"
#include "core/app_state.h"
#include "core/arguments.h"
#include "core/thread_pool.h"
#include "platform/shell.h"

namespace velmora {

using Failure = std::variant<CommandError, ArgumentError>;

// What one call ends with: a JSON result, a command error or an argument error.
using Answer = Result<Json, Failure>;

// Everything a command's handler may use.
struct CommandContext {
  AppState& app;
  platform::Shell& shell;
  Pools& pools;
  const Arguments& args;
};

enum class RunsOn { windowThread, task };

struct Command {
  std::string_view name;
  RunsOn runsOn;
  Answer (*handler)(CommandContext&);
};

// The page's answer to a call: `ok` false means the promise is rejected with `json` (an object or a string).
struct EncodedAnswer {
  bool ok;
  std::string json;
};

EncodedAnswer encode_answer(const Answer& answer);

}  // namespace velmora
