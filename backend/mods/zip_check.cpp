#include "mods/zip_check.h"

#include <zip.h>

#include <cstdio>

#include "platform/file_stream.h"
#include "platform/file_system.h"

namespace velmora {

// Opened through the platform layer, so the name means the same file on every system (a path is not always
// narrow text) and a FIFO never blocks the check.
bool opens_as_zip(const std::filesystem::path& file) {
  auto opened = platform::open_file_for_reading(file);
  if (!opened) return false;
  std::FILE* stream = platform::read_stream_of(std::move(*opened));
  if (!stream) return false;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
  zip_error_fini(&error);
  if (!source) {
    std::fclose(stream);
    return false;
  }
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);
    return false;
  }
  zip_discard(archive);
  return true;
}

}  // namespace velmora
