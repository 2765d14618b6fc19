#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>

#include "base/log.h"

namespace velmora::platform {

// The calendar time in the system's local time zone.
std::tm local_time(std::time_t time);

// Appends whole lines to the launcher's log, creating it (owner only) and its folder when missing; a link planted
// at its name is never written through. Once the lines would take it past `rotateAt` bytes, the file becomes
// FILE.1 first. A failed write is lost, never reported: the log must not fail its callers.
void append_log_lines(const std::filesystem::path& file, const std::string& lines, std::size_t rotateAt);

// What a LauncherLog needs of this system.
inline LauncherLog::System log_system() { return {local_time, append_log_lines}; }

}  // namespace velmora::platform
