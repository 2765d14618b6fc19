#include "support/pictures.h"

#include <arpa/inet.h>
#include <vips/vips.h>
#include <zlib.h>

#include <fstream>
#include <mutex>
#include <stdexcept>

namespace velmora::test {
namespace {

void start() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("velmora-tests") != 0) throw std::runtime_error("libvips did not start");
  });
}

struct Image {
  VipsImage* image = nullptr;
  ~Image() {
    if (image) g_object_unref(image);
  }
  void replace(VipsImage* next) {
    if (image) g_object_unref(image);
    image = next;
  }
};

void check(int status) {
  if (status != 0) throw std::runtime_error(vips_error_buffer());
}

// A gradient, so that the encoders have real content to compress.
Image gradient(int width, int height, int bands) {
  start();
  Image picture;
  VipsImage* next = nullptr;
  check(vips_xyz(&next, width, height, nullptr));
  picture.replace(next);
  VipsImage* sum = nullptr;
  check(vips_bandmean(picture.image, &sum, nullptr));
  picture.replace(sum);
  VipsImage* cast = nullptr;
  check(vips_cast_uchar(picture.image, &cast, nullptr));
  picture.replace(cast);
  VipsImage* joined = nullptr;
  VipsImage* copies[4] = {picture.image, picture.image, picture.image, picture.image};
  check(vips_bandjoin(copies, &joined, bands, nullptr));
  picture.replace(joined);
  return picture;
}

// `save(&buffer, &length)` encodes into a buffer of the library's.
template <class Save>
std::string saved(Save save) {
  void* buffer = nullptr;
  size_t length = 0;
  check(save(&buffer, &length));
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

void append_chunk(std::string& png, const char* type, const std::string& data) {
  const uint32_t length = htonl(static_cast<uint32_t>(data.size()));
  png.append(reinterpret_cast<const char*>(&length), 4);
  std::string typed = std::string(type, 4) + data;
  png += typed;
  const uint32_t crc = htonl(static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
  png.append(reinterpret_cast<const char*>(&crc), 4);
}

}  // namespace

std::string png_bytes(int width, int height, int bands, bool sixteenBit, bool interlaced) {
  Image picture = gradient(width, height, bands);
  if (sixteenBit) {
    VipsImage* wide = nullptr;
    check(vips_colourspace(picture.image, &wide, bands >= 3 ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_GREY16,
                           nullptr));
    picture.replace(wide);
  }
  return saved([&](void** buffer, size_t* length) {
    return vips_pngsave_buffer(picture.image, buffer, length, "interlace", interlaced, "compression", 1, nullptr);
  });
}

std::string jpeg_bytes(int width, int height, bool cmyk) {
  Image picture = gradient(width, height, cmyk ? 4 : 3);
  if (cmyk) picture.image->Type = VIPS_INTERPRETATION_CMYK;
  return saved([&](void** buffer, size_t* length) {
    return vips_jpegsave_buffer(picture.image, buffer, length, "Q", 90, nullptr);
  });
}

std::string webp_bytes(int width, int height, int frames) {
  Image picture = gradient(width, height * frames, 3);
  if (frames > 1) {
    VipsImage* copy = nullptr;
    check(vips_copy(picture.image, &copy, nullptr));
    picture.replace(copy);
    vips_image_set_int(picture.image, "page-height", height);
    vips_image_set_int(picture.image, "n-pages", frames);
  }
  return saved([&](void** buffer, size_t* length) {
    return vips_webpsave_buffer(picture.image, buffer, length, "Q", 80, nullptr);
  });
}

std::string png_bomb(int side, bool interlaced) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header(13, '\0');
  const uint32_t big = htonl(static_cast<uint32_t>(side));
  header.replace(0, 4, reinterpret_cast<const char*>(&big), 4);
  header.replace(4, 4, reinterpret_cast<const char*>(&big), 4);
  header[8] = 8;   // bits per sample
  header[9] = 2;   // RGB
  header[12] = interlaced ? 1 : 0;
  append_chunk(png, "IHDR", header);
  const std::string zeros(4 * 1024 * 1024, '\0');
  uLongf packedLength = compressBound(zeros.size());
  std::string packed(packedLength, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength, reinterpret_cast<const Bytef*>(zeros.data()),
            zeros.size(), 9);
  packed.resize(packedLength);
  append_chunk(png, "IDAT", packed);
  append_chunk(png, "IEND", "");
  return png;
}

DecodedPicture decode_picture(const std::filesystem::path& file) {
  start();
  DecodedPicture decoded;
  const char* loader = vips_foreign_find_load(file.c_str());
  if (loader == nullptr) {
    vips_error_clear();
    return decoded;
  }
  decoded.loader = loader;
  VipsImage* image = vips_image_new_from_file(file.c_str(), "fail", TRUE, nullptr);
  if (image == nullptr) {
    vips_error_clear();
    return {};
  }
  Image owned;
  owned.replace(image);
  double ignored = 0;
  if (vips_avg(image, &ignored, nullptr) != 0) {  // decodes every pixel
    vips_error_clear();
    return {};
  }
  decoded.width = image->Xsize;
  decoded.height = image->Ysize;
  decoded.bands = image->Bands;
  decoded.eightBit = image->BandFmt == VIPS_FORMAT_UCHAR;
  return decoded;
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace velmora::test
