#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/command.h"

namespace velmora {

// The state and services every call reaches; the shell owns one for the life of the window.
struct Runtime {
  std::span<const Command> commands;
  AppState& app;
  platform::Shell& shell;
  Pools& pools;
};

using Reply = std::function<void(const Answer&)>;

// Routes a call by its exact name. Window-thread commands answer before this returns; every other command answers
// later from a worker. Returns false, without answering, for a name the table does not hold.
bool dispatch(Runtime& runtime, std::string_view name, std::string argumentsJson, Reply reply);

}  // namespace velmora
