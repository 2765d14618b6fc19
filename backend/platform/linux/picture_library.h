#pragma once

#include <vips/vips.h>

#include <string>

#include "base/result.h"

namespace velmora::platform {

// The entry points of libvips the thumbnailer calls. The launcher opens the library on the first thumbnail rather
// than at start: with its forty dependencies it would add tens of milliseconds and several megabytes to every start
// of a program that often never makes a thumbnail.
struct PictureLibrary {
  decltype(&vips_init) init;
  decltype(&vips_version) version;
  decltype(&vips_error_buffer_copy) error_buffer_copy;
  decltype(&vips_concurrency_set) concurrency_set;
  decltype(&vips_cache_set_max) cache_set_max;
  decltype(&vips_cache_set_max_mem) cache_set_max_mem;
  decltype(&vips_cache_set_max_files) cache_set_max_files;
  decltype(&vips_block_untrusted_set) block_untrusted_set;
  decltype(&vips_source_new_from_descriptor) source_new_from_descriptor;
  decltype(&vips_source_new_from_memory) source_new_from_memory;
  decltype(&vips_pngload_source) pngload_source;
  decltype(&vips_jpegload_source) jpegload_source;
  decltype(&vips_webpload_source) webpload_source;
  decltype(&vips_image_get_typeof) image_get_typeof;
  decltype(&vips_image_get_int) image_get_int;
  decltype(&vips_format_sizeof) format_sizeof;
  decltype(&vips_colourspace) colourspace;
  decltype(&vips_extract_band) extract_band;
  decltype(&vips_cast_uchar) cast_uchar;
  decltype(&vips_resize) resize;
  decltype(&vips_jpegsave_buffer) jpegsave_buffer;
};

// Opens the library once, by its versioned name, and finds every entry point; the error names what is missing.
// Any thread may call it.
Result<const PictureLibrary*, std::string> picture_library();

}  // namespace velmora::platform
