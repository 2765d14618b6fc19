#include "app/command_line.h"

#include <future>
#include <ostream>

#include "app/command_table.h"
#include "app/startup.h"
#include "base/log.h"
#include "base/text.h"
#include "core/dispatch.h"
#include "platform/headless_shell.h"

namespace velmora {

Result<InvokeRequest, std::string> parse_invoke(const std::vector<std::string>& arguments) {
  InvokeRequest request;
  std::vector<std::string> positional;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--pick") {
      if (i + 1 >= arguments.size()) return err(std::string("--pick: нужен путь"));
      request.pick = arguments[++i];
    } else if (arguments[i] == "--wait-game") {
      request.waitGame = true;
    } else {
      positional.push_back(arguments[i]);
    }
  }
  if (positional.empty() || positional.size() > 2) {
    return err(std::string("использование: velmora invoke COMMAND [ARGS_JSON] [--pick PATH] [--wait-game]"));
  }
  request.command = positional[0];
  if (positional.size() == 2) request.argumentsJson = positional[1];
  return request;
}

int run_invoke(const InvokeRequest& request, std::ostream& out, std::ostream& events) {
  auto app = start_up(platform::environment_path("VELMORA_DEPLOYMENT"),
                      platform::read_known_folders());
  if (!app) {
    events << app.error() << '\n';
    return 3;
  }
  start_launcher_log(**app);
  return run_invoke_on(std::move(*app), command_table(), request, out, events);
}

int run_invoke_on(std::unique_ptr<AppState> app, std::span<const Command> commands, const InvokeRequest& request,
                  std::ostream& out, std::ostream& events) {
  platform::HeadlessShell shell(events,
                                request.pick ? std::optional<std::filesystem::path>(path_from_text(*request.pick)) : std::nullopt);
  // A game started without --wait-game outlives this call: its watcher must let the shell and the state be before
  // they go.
  const LifelineCloser closeWatchers(*app->detachedThreads);
  Pools pools;
  Runtime runtime{commands, *app, shell, pools};

  std::promise<EncodedAnswer> answered;
  auto answer = answered.get_future();
  const bool known = dispatch(runtime, request.command, request.argumentsJson,
                              [&answered](const Answer& a) { answered.set_value(encode_answer(a)); });
  if (!known) {
    events << "Команды " << request.command << " нет\n";
    return 2;
  }
  const EncodedAnswer encoded = answer.get();
  out << encoded.json << '\n' << std::flush;
  if (encoded.ok && request.waitGame && request.command == "launch") shell.wait_for_event("game-exited");
  if (auto log = launcher_log()) log->flush();
  return encoded.ok ? 0 : 1;
}

}  // namespace velmora
