#include "platform/linux/picture_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string_view>

namespace velmora::platform {
namespace {

// The library of the ABI the header describes (libvips.so.42 for 8.x).
constexpr const char* kLibraryName = "libvips.so.42";

template <class Function>
bool find(void* handle, const char* name, Function& entry, std::string& missing) {
  entry = reinterpret_cast<Function>(dlsym(handle, name));
  if (entry == nullptr && missing.empty()) missing = name;
  return entry != nullptr;
}

Result<const PictureLibrary*, std::string> open_library() {
  // Kept open for the life of the process: its threads and types outlive any one thumbnail.
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return err("не удалось загрузить библиотеку изображений: " + std::string(why ? why : kLibraryName));
  }
  static PictureLibrary library{};
  std::string missing;
  find(handle, "vips_init", library.init, missing);
  find(handle, "vips_version", library.version, missing);
  find(handle, "vips_error_buffer_copy", library.error_buffer_copy, missing);
  find(handle, "vips_concurrency_set", library.concurrency_set, missing);
  find(handle, "vips_cache_set_max", library.cache_set_max, missing);
  find(handle, "vips_cache_set_max_mem", library.cache_set_max_mem, missing);
  find(handle, "vips_cache_set_max_files", library.cache_set_max_files, missing);
  find(handle, "vips_block_untrusted_set", library.block_untrusted_set, missing);
  find(handle, "vips_source_new_from_descriptor", library.source_new_from_descriptor, missing);
  find(handle, "vips_source_new_from_memory", library.source_new_from_memory, missing);
  find(handle, "vips_pngload_source", library.pngload_source, missing);
  find(handle, "vips_jpegload_source", library.jpegload_source, missing);
  find(handle, "vips_webpload_source", library.webpload_source, missing);
  find(handle, "vips_image_get_typeof", library.image_get_typeof, missing);
  find(handle, "vips_image_get_int", library.image_get_int, missing);
  find(handle, "vips_format_sizeof", library.format_sizeof, missing);
  find(handle, "vips_colourspace", library.colourspace, missing);
  find(handle, "vips_extract_band", library.extract_band, missing);
  find(handle, "vips_cast_uchar", library.cast_uchar, missing);
  find(handle, "vips_resize", library.resize, missing);
  find(handle, "vips_jpegsave_buffer", library.jpegsave_buffer, missing);
  if (!missing.empty()) return err("в библиотеке изображений нет функции " + missing);
  // The header's ABI against the library's: its current interface number less the age it stays compatible for.
  if (library.version(3) - library.version(5) != VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE) {
    return err(std::string("библиотека изображений другой версии"));
  }
  return &library;
}

}  // namespace

Result<const PictureLibrary*, std::string> picture_library() {
  static std::once_flag once;
  static Result<const PictureLibrary*, std::string> opened = err(std::string());
  std::call_once(once, [] { opened = open_library(); });
  return opened;
}

}  // namespace velmora::platform
