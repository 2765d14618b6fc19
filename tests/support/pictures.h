#pragma once

#include <filesystem>
#include <string>

namespace velmora::test {

// Small real pictures for the thumbnail tests, made with the picture library in the test process.
std::string png_bytes(int width, int height, int bands = 3, bool sixteenBit = false, bool interlaced = false);
std::string jpeg_bytes(int width, int height, bool cmyk = false);
std::string webp_bytes(int width, int height, int frames = 1);

// A PNG whose header claims `side` × `side` RGB pixels and whose data is a few kilobytes of zeros.
std::string png_bomb(int side, bool interlaced);

struct DecodedPicture {
  int width = 0;
  int height = 0;
  int bands = 0;
  bool eightBit = false;
  std::string loader;  // the decoder that recognised the bytes
};

// Decodes a picture file whole; empty `loader` when it is not a picture.
DecodedPicture decode_picture(const std::filesystem::path& file);

void write_bytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace velmora::test
