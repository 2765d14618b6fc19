#include "platform/local_time.h"

namespace velmora::platform {

std::tm local_time(std::time_t time) {
  std::tm local{};
  ::localtime_s(&local, &time);
  return local;
}

}  // namespace velmora::platform
