#include "mods/progress.h"

namespace velmora {

namespace {
constexpr auto kShortestInterval = std::chrono::milliseconds(100);
}

ProgressEmitter::ProgressEmitter(Sink sink, std::function<Clock::time_point()> now, const std::atomic<bool>* cancel)
    : sink_(std::move(sink)), now_(std::move(now)), cancel_(cancel), lastEmitted_(now_()) {}

void ProgressEmitter::check() {
  send(Json{{"phase", "check"}, {"file", ""}, {"done", 0}, {"total", 0}, {"index", 0}, {"count", 0}});
}

void ProgressEmitter::download(const DownloadPosition& at) {
  if (at.done != at.total && now_() - lastEmitted_ < kShortestInterval) return;
  send(Json{{"phase", "download"}, {"file", at.file}, {"done", at.done}, {"total", at.total}, {"index", at.index},
            {"count", at.count}});
}

void ProgressEmitter::send(const Json& payload) {
  lastEmitted_ = now_();
  sink_(payload);
}

}  // namespace velmora
