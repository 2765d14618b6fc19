#include "mods/progress.h"

namespace velmora {

namespace {
constexpr auto kShortestInterval = std::chrono::milliseconds(100);
}

ProgressEmitter::ProgressEmitter(Sink sink, std::function<Clock::time_point()> now)
    : sink_(std::move(sink)), now_(std::move(now)), lastEmitted_(now_()) {}

void ProgressEmitter::check() { send("check", "", 0, 0); }

void ProgressEmitter::download(std::string_view file, std::uint64_t done, std::uint64_t total) {
  if (done != total && now_() - lastEmitted_ < kShortestInterval) return;
  send("download", file, done, total);
}

void ProgressEmitter::send(std::string_view phase, std::string_view file, std::uint64_t done, std::uint64_t total) {
  lastEmitted_ = now_();
  sink_(Json{{"phase", phase}, {"file", file}, {"done", done}, {"total", total}});
}

}  // namespace velmora
