#include "game/version_probe.h"

#include <thread>

#include "base/text.h"
#include "core/thread_pool.h"
#include "platform/process.h"

namespace velmora {

std::optional<std::string> probe_game_version(const std::filesystem::path& gameFolder,
                                              std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  auto child = platform::spawn({
      .program = gameFolder / "Vintagestory.exe",
      .arguments = {"--version"},
      .workingFolder = gameFolder,
      .output = platform::OutputTarget::pipe(),
      .errors = platform::OutputTarget::nothing(),
      .ownProcessGroup = true,
  });
  if (!child) return std::nullopt;

  const auto started = Clock::now();
  std::optional<int> status;
  while (!(status = child->try_wait())) {
    if (Clock::now() - started > limit) {
      child->kill();
      child->wait();
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (*status != 0) return std::nullopt;

  // The pipe is read only now: a game that writes more than the pipe holds never ends and runs into the limit.
  // It is read without waiting, as a child the game left behind may hold it open for as long as it likes.
  const std::string output = utf8_lossy(child->read_output());
  std::string_view rest = output;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trim_white_space(rest.substr(0, end));
    if (!line.empty()) return std::string(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<std::string> cached_game_version(AppState& app, const std::string& gamePath) {
  // Waiting for another view's probe, and probing, take a command worker out of use for up to the probe's limit;
  // the pool is told, so that other commands still find a worker meanwhile.
  return app.versionCache.with_waiting<ThreadPool::BlockingWait>([&](VersionCache& cache) {
    if (cache.probedFolder != gamePath) {
      ThreadPool::BlockingWait probing;
      cache.version = probe_game_version(gamePath);
      cache.probedFolder = gamePath;
    }
    return cache.version;
  });
}

}  // namespace velmora
