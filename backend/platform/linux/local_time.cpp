#include "platform/local_time.h"

namespace velmora::platform {

std::tm local_time(std::time_t time) {
  std::tm local{};
  ::localtime_r(&time, &local);
  return local;
}

}  // namespace velmora::platform
