#include "core/dispatch.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "base/errors.h"
#include "core/command_log.h"

namespace velmora {
namespace {

CommandError internal_error() {
  return {"internal", "Внутренняя ошибка лаунчера: команда прервана, попробуйте ещё раз"};
}

// The barrier between a command and the rest of the launcher: whatever a command throws ends that command with an
// error answer, never the program.
Answer answer_call(Runtime& runtime, const Command& command, std::string_view argumentsJson) {
  try {
    auto args = decode_arguments(command.name, argumentsJson);
    if (!args) return err(std::move(args).error());
    CommandContext context{runtime.app, runtime.shell, runtime.pools, *args};
    return command.handler(context);
  } catch (const std::bad_alloc&) {
    return CommandError{"internal", "Лаунчеру не хватило памяти для этой команды"};
  } catch (const std::system_error& failure) {
    return io_error(failure.code());
  } catch (...) {
    return internal_error();
  }
}

// An answer that cannot be delivered (the reply itself threw) is replaced by the internal error once.
void deliver(const Reply& reply, const Answer& answer) noexcept {
  try {
    reply(answer);
    return;
  } catch (...) {
  }
  try {
    reply(internal_error());
  } catch (...) {
  }
}

Answer run(Runtime& runtime, const Command& command, std::string_view argumentsJson) {
  Answer answer = answer_call(runtime, command, argumentsJson);
  if (!answer.ok()) log_failed_command(command.name, answer.error());
  return answer;
}

}  // namespace

EncodedAnswer encode_answer(const Answer& answer) {
  if (answer.ok()) return {true, to_compact_json(answer.value())};
  if (const auto* error = std::get_if<CommandError>(&answer.error())) {
    Json object = {{"code", error->code}, {"message", error->message}};
    return {false, to_compact_json(object)};
  }
  return {false, json_string_literal(std::get<ArgumentError>(answer.error()).text)};
}

bool dispatch(Runtime& runtime, std::string_view name, std::string argumentsJson, Reply reply) {
  const auto table = runtime.commands;
  auto found = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
  if (found == table.end()) return false;
  const Command& command = *found;
  if (command.runsOn == RunsOn::windowThread) {
    deliver(reply, run(runtime, command, argumentsJson));
    return true;
  }
  runtime.pools.workers.post([&runtime, &command, argumentsJson = std::move(argumentsJson), reply = std::move(reply)] {
    deliver(reply, run(runtime, command, argumentsJson));
  });
  return true;
}

}  // namespace velmora
