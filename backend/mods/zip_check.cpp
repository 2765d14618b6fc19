#include "mods/zip_check.h"

#include <zip.h>

namespace velmora {

bool opens_as_zip(const std::filesystem::path& file) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) return false;
  zip_discard(archive);
  return true;
}

}  // namespace velmora
