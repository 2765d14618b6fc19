#pragma once

#include <cstdio>

#include "platform/file_system.h"

namespace velmora::platform {

// A C stream reading the opened file, for libraries that take one; it owns the file from here on (fclose closes
// it). Nothing when the stream cannot be made, and the file is then closed.
std::FILE* read_stream_of(FileHandle file);

}  // namespace velmora::platform
