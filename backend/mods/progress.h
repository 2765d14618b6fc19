#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace velmora {

// The "mods-progress" events of one sync. Download events closer than 100 ms to the previous emitted event are
// dropped, except one whose done equals its total (the end of a file set always arrives). Every "check" goes out.
class ProgressEmitter {
 public:
  using Clock = std::chrono::steady_clock;
  using Sink = std::function<void(const Json& payload)>;

  explicit ProgressEmitter(Sink sink, std::function<Clock::time_point()> now = &Clock::now);

  void check();
  void download(std::string_view file, std::uint64_t done, std::uint64_t total);

 private:
  void send(std::string_view phase, std::string_view file, std::uint64_t done, std::uint64_t total);

  Sink sink_;
  std::function<Clock::time_point()> now_;
  Clock::time_point lastEmitted_;
};

}  // namespace velmora
