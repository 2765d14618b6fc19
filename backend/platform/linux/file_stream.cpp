#include "platform/file_stream.h"

#include <stdio.h>

namespace velmora::platform {

std::FILE* read_stream_of(FileHandle file) {
  std::FILE* stream = ::fdopen(file.get(), "rb");
  if (stream) file.release();
  return stream;
}

}  // namespace velmora::platform
