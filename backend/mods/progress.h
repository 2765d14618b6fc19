#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace velmora {

inline constexpr std::string_view kSyncCancelledText = "Обновление модов отменено";

// Where a download event stands: the file's place in the set being fetched (1-based) and bytes of the whole set.
struct DownloadPosition {
  std::string_view file;
  std::size_t index = 0;
  std::size_t count = 0;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// The "mods-progress" events of one sync, and the player's request to stop it. Download events closer than 100 ms
// to the previous emitted event are dropped, except one whose done equals its total (the end of a file set always
// arrives). Every "check" goes out.
class ProgressEmitter {
 public:
  using Clock = std::chrono::steady_clock;
  using Sink = std::function<void(const Json& payload)>;

  explicit ProgressEmitter(Sink sink, std::function<Clock::time_point()> now = &Clock::now,
                           const std::atomic<bool>* cancel = nullptr);

  void check();
  void download(const DownloadPosition& position);

  // The sync stops at the next piece once the player asked; the piece in flight is finished first.
  bool cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }
  // Bytes the sources received over the network in this sync (a resumed file counts only what came anew).
  void received(std::uint64_t bytes) { received_ += bytes; }
  std::uint64_t received() const { return received_; }

 private:
  void send(const Json& payload);

  Sink sink_;
  std::function<Clock::time_point()> now_;
  const std::atomic<bool>* cancel_;
  Clock::time_point lastEmitted_;
  std::uint64_t received_ = 0;
};

}  // namespace velmora
