#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::platform {

enum class PictureFormat { png, jpeg, webp };

struct PictureSize {
  int width = 0;
  int height = 0;

  bool operator==(const PictureSize&) const = default;
};

// The thumbnail's size for a picture of the given size; the rule belongs to the caller.
using FitRule = std::function<PictureSize(PictureSize source)>;

struct ThumbnailRequest {
  PictureFormat format;  // the only decoder tried: a file of another kind fails with the decoder's text
  FitRule fit;
  int jpegQuality = 82;
};

// Decodes a picture, shrinking it while it decodes where the format allows (so that a huge picture never becomes a
// full-size bitmap), resizes it to exactly the fitted size, drops transparency and answers an 8-bit RGB JPEG.
// The error is the decoder's, the encoder's or the size check's text. Any thread may call these; the picture
// library starts on the first call, with a bounded cache and thread count.
Result<std::string, std::string> jpeg_thumbnail_of_file(const std::filesystem::path& file,
                                                        const ThumbnailRequest& request);
Result<std::string, std::string> jpeg_thumbnail_of_bytes(std::string_view bytes, const ThumbnailRequest& request);

// The picture's size read from its header alone, refused with the same text as a thumbnail when decoding it would
// cost too much.
Result<PictureSize, std::string> picture_size_of_file(const std::filesystem::path& file, PictureFormat format);

}  // namespace velmora::platform
