#pragma once

#include <ctime>

namespace velmora::platform {

// The calendar time in the system's local time zone; any thread may call it.
std::tm local_time(std::time_t time);

}  // namespace velmora::platform
