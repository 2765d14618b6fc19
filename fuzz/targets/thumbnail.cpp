#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/screenshot_thumbnail.h"
#include "platform/pictures.h"

// Any bytes as a screenshot (the first byte picks the decoder): the answer is a JPEG of the fitted size's kind or a
// failure with a text, never a crash, and memory stays bounded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using velmora::platform::PictureFormat;
  const PictureFormat formats[] = {PictureFormat::png, PictureFormat::jpeg, PictureFormat::webp};
  const velmora::platform::ThumbnailRequest request{
      .format = formats[data[0] % 3],
      .fit = velmora::fit_thumbnail,
      .jpegQuality = velmora::kThumbnailQuality,
  };
  const auto thumbnail =
      velmora::platform::jpeg_thumbnail_of_bytes({reinterpret_cast<const char*>(data + 1), size - 1}, request);
  if (thumbnail.ok()) {
    const std::string_view jpeg = *thumbnail;
    if (jpeg.size() < 4 || jpeg.substr(0, 2) != "\xFF\xD8") __builtin_trap();
  } else if (thumbnail.error().empty()) {
    __builtin_trap();
  }
  return 0;
}
