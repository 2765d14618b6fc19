#include "platform/pictures.h"

#include "platform/file_system.h"
#include "platform/linux/picture_library.h"

#include <malloc.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <memory>
#include <mutex>

namespace velmora::platform {
namespace {

// A picture the decoder streams row by row is refused only beyond this many pixels (16384 × 16384): the time to
// decode grows with it even though the memory does not.
constexpr double kMaxStreamedPixels = 16384.0 * 16384.0;
// An interlaced PNG or a progressive JPEG is held whole while it decodes: those are refused beyond this many bytes.
constexpr double kMaxHeldBytes = 512.0 * 1024 * 1024;
// Decoding and resizing of one picture use at most this many threads.
constexpr int kThreadsPerPicture = 2;

struct Unref {
  template <class T>
  void operator()(T* object) const {
    g_object_unref(object);
  }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

// The library keeps one error buffer; each failure takes and clears it.
std::string library_error(const PictureLibrary& vips, std::string_view fallback) {
  char* text = vips.error_buffer_copy();
  std::string message = text ? text : "";
  g_free(text);
  std::replace(message.begin(), message.end(), '\n', ' ');
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return message.empty() ? std::string(fallback) : message;
}

void ignore_library_warning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Opened and started once, on the first picture's worker thread (never the window's), with nothing cached between
// pictures: every screenshot is decoded once and its thumbnail then served from disk.
Result<const PictureLibrary*, std::string> start_library() {
  static Result<const PictureLibrary*, std::string> started = err(std::string());
  static std::once_flag once;
  std::call_once(once, [] {
    started = picture_library();
    if (!started) return;
    const PictureLibrary& vips = **started;
    if (vips.init("velmora") != 0) {
      started = err(library_error(vips, "не удалось запустить обработку изображений"));
      return;
    }
    vips.concurrency_set(kThreadsPerPicture);
    vips.cache_set_max(0);
    vips.cache_set_max_mem(0);
    vips.cache_set_max_files(0);
    // Only the three decoders below are ever asked for; the library's risky loaders stay off all the same.
    vips.block_untrusted_set(TRUE);
    // A damaged picture is one failed thumbnail, not thousands of lines on the error output.
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, ignore_library_warning, nullptr);
  });
  return started;
}

using SourceMaker = std::function<VipsSource*(const PictureLibrary&)>;

// Truncated or damaged pixel data fails the picture instead of being filled in. `shrink` above 1 asks the JPEG and
// WebP decoders to decode at 1/shrink of the size directly.
int load(const PictureLibrary& vips, VipsSource* source, PictureFormat format, int shrink, VipsImage** out) {
  switch (format) {
    case PictureFormat::png:
      return vips.pngload_source(source, out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR,
                                 nullptr);
    case PictureFormat::jpeg:
      return vips.jpegload_source(source, out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR,
                                  "shrink", shrink, nullptr);
    case PictureFormat::webp:
      return vips.webpload_source(source, out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR,
                                  "scale", 1.0 / shrink, nullptr);
  }
  return -1;
}

// The decoder's own reduction: the largest power of two (up to 8) that leaves at least the fitted size, as libvips'
// own thumbnailer chooses; the decoder averages the skipped samples, so the final resize still has them.
int decoder_shrink(PictureFormat format, PictureSize source, PictureSize fitted) {
  if (format == PictureFormat::png) return 1;
  const double factor = std::min(static_cast<double>(source.width) / fitted.width,
                                 static_cast<double>(source.height) / fitted.height);
  return factor >= 8 ? 8 : factor >= 4 ? 4 : factor >= 2 ? 2 : 1;
}

Result<void, std::string> check_decoding_cost(const PictureLibrary& vips, VipsImage* header) {
  const double pixels = static_cast<double>(header->Xsize) * header->Ysize;
  int interlaced = 0;
  if (vips.image_get_typeof(header, "interlaced") != 0 && vips.image_get_int(header, "interlaced", &interlaced) != 0) {
    interlaced = 0;
  }
  // A progressive JPEG keeps two bytes of coefficients per sample; an interlaced PNG keeps its samples.
  const double sampleBytes = std::max<double>(2.0, static_cast<double>(vips.format_sizeof(header->BandFmt)));
  const bool tooBig = interlaced != 0 ? pixels * header->Bands * sampleBytes > kMaxHeldBytes
                                      : pixels > kMaxStreamedPixels;
  if (tooBig) {
    return err(fmt::format("изображение {}×{} слишком велико", header->Xsize, header->Ysize));
  }
  return {};
}

// One step of the pipeline: `step` makes the next image from the current one, which it then replaces.
template <class Step>
Result<void, std::string> apply(const PictureLibrary& vips, Owned<VipsImage>& image, std::string_view failure,
                                Step step) {
  VipsImage* next = nullptr;
  if (step(image.get(), &next) != 0) return err(library_error(vips, failure));
  image.reset(next);
  return {};
}

struct OpenedPicture {
  Owned<VipsSource> source;
  Owned<VipsImage> picture;  // its header read, its pixels decoded only when asked for
};

// Opens a picture whose decoding stays within the bounds above.
Result<OpenedPicture, std::string> open_picture(const PictureLibrary& vips, const SourceMaker& open,
                                                PictureFormat format) {
  OpenedPicture opened;
  opened.source.reset(open(vips));
  if (!opened.source) return err(library_error(vips, "не удалось открыть изображение"));
  VipsImage* loaded = nullptr;
  if (load(vips, opened.source.get(), format, 1, &loaded) != 0) {
    return err(library_error(vips, "не удалось прочитать изображение"));
  }
  opened.picture.reset(loaded);
  if (auto cost = check_decoding_cost(vips, opened.picture.get()); !cost) return err(std::move(cost).error());
  return opened;
}

// Pictures being made right now. The library's worker threads leave their freed buffers in per-thread heaps of
// the allocator, which keeps them for the process's life (hundreds of megabytes after a page of thumbnails): once
// the last picture of a burst is done, those heaps are handed back to the system.
std::atomic<int> picturesInFlight{0};

class PictureWork {
 public:
  PictureWork() { picturesInFlight.fetch_add(1); }
  ~PictureWork() {
    if (picturesInFlight.fetch_sub(1) == 1) malloc_trim(0);
  }
  PictureWork(const PictureWork&) = delete;
  PictureWork& operator=(const PictureWork&) = delete;
};

Result<std::string, std::string> make_thumbnail(const SourceMaker& open, const ThumbnailRequest& request) {
  auto started = start_library();
  if (!started) return err(std::move(started).error());
  const PictureLibrary& vips = **started;
  const PictureWork work;

  auto opened = open_picture(vips, open, request.format);
  if (!opened) return err(std::move(opened).error());
  Owned<VipsSource> source = std::move(opened->source);
  Owned<VipsImage> picture = std::move(opened->picture);
  VipsImage* loaded = nullptr;
  const PictureSize original{picture->Xsize, picture->Ysize};
  const PictureSize fitted = request.fit(original);

  if (const int shrink = decoder_shrink(request.format, original, fitted); shrink > 1) {
    picture.reset();
    source.reset(open(vips));
    if (!source) return err(library_error(vips, "не удалось открыть изображение"));
    if (load(vips, source.get(), request.format, shrink, &loaded) != 0) {
      return err(library_error(vips, "не удалось прочитать изображение"));
    }
    picture.reset(loaded);
  }

  // To 8-bit sRGB with three bands before resizing (any colour space converted, 16-bit samples scaled,
  // transparency dropped), so that the resize works on the fewest bytes.
  if (auto done = apply(vips, picture, "не удалось перевести изображение в RGB",
                        [&vips](VipsImage* in, VipsImage** out) {
                          return vips.colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
                        });
      !done) {
    return err(std::move(done).error());
  }
  if (picture->Bands > 3) {
    if (auto done = apply(vips, picture, "не удалось отбросить прозрачность",
                          [&vips](VipsImage* in, VipsImage** out) { return vips.extract_band(in, out, 0, "n", 3, nullptr); });
        !done) {
      return err(std::move(done).error());
    }
  }
  if (picture->BandFmt != VIPS_FORMAT_UCHAR) {
    if (auto done = apply(vips, picture, "не удалось перевести изображение в 8 бит",
                          [&vips](VipsImage* in, VipsImage** out) { return vips.cast_uchar(in, out, nullptr); });
        !done) {
      return err(std::move(done).error());
    }
  }
  const double horizontal = static_cast<double>(fitted.width) / picture->Xsize;
  const double vertical = static_cast<double>(fitted.height) / picture->Ysize;
  if (auto done = apply(vips, picture, "не удалось уменьшить изображение",
                        [&vips, horizontal, vertical](VipsImage* in, VipsImage** out) {
                          return vips.resize(in, out, horizontal, "vscale", vertical, nullptr);
                        });
      !done) {
    return err(std::move(done).error());
  }
  if (picture->Xsize != fitted.width || picture->Ysize != fitted.height) {
    return err(fmt::format("миниатюра получилась {}×{} вместо {}×{}", picture->Xsize, picture->Ysize, fitted.width,
                           fitted.height));
  }

  void* buffer = nullptr;
  size_t length = 0;
  if (vips.jpegsave_buffer(picture.get(), &buffer, &length, "Q", request.jpegQuality, "strip", TRUE, nullptr) != 0) {
    return err(library_error(vips, "не удалось сделать миниатюру"));
  }
  std::string jpeg(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return jpeg;
}

// Runs `use` with the file opened once, and never through a link: the picture read is the file that was listed.
template <class Use>
auto with_picture_file(const std::filesystem::path& file, Use use) -> decltype(use(SourceMaker())) {
  // A FIFO or anything but a regular file is refused rather than waited on.
  auto opened = open_file_for_reading(file, false);
  if (!opened) return err(opened.error().message());
  const int fd = opened->get();
  return use([fd](const PictureLibrary& vips) { return vips.source_new_from_descriptor(fd); });
}

}  // namespace

Result<std::string, std::string> jpeg_thumbnail_of_file(const std::filesystem::path& file,
                                                        const ThumbnailRequest& request) {
  return with_picture_file(file, [&request](const SourceMaker& open) { return make_thumbnail(open, request); });
}

Result<PictureSize, std::string> picture_size_of_file(const std::filesystem::path& file, PictureFormat format) {
  auto started = start_library();
  if (!started) return err(std::move(started).error());
  const PictureLibrary& vips = **started;
  return with_picture_file(file, [&vips, format](const SourceMaker& open) -> Result<PictureSize, std::string> {
    auto opened = open_picture(vips, open, format);
    if (!opened) return err(std::move(opened).error());
    return PictureSize{opened->picture->Xsize, opened->picture->Ysize};
  });
}

Result<std::string, std::string> jpeg_thumbnail_of_bytes(std::string_view bytes, const ThumbnailRequest& request) {
  // The library's memory source stops the process on an empty buffer.
  if (bytes.empty()) return err(std::string("пустой файл"));
  return make_thumbnail(
      [bytes](const PictureLibrary& vips) { return vips.source_new_from_memory(bytes.data(), bytes.size()); }, request);
}

}  // namespace velmora::platform
