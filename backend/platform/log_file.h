#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "base/log.h"

namespace velmora::platform {

// The launcher's log file at `file`, its folder made private when missing. Each line is one append-only write:
// a line the disk takes only in part is cut back off the file and counted, so the next one never joins a torn
// line. At `rotateAt` bytes the file becomes FILE.1 (the one old file kept) and a new one starts. A link, FIFO,
// device or folder at FILE or FILE.1 is never written through, waited on or removed: it is reported once on the
// standard error and the log goes on under a fresh name beside it (launcher-1.log, …).
std::unique_ptr<LogFile> open_log_file(const std::filesystem::path& file,
                                       std::size_t rotateAt = LauncherLog::kRotateAt);

}  // namespace velmora::platform
