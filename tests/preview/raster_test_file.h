// Writes small PNG, TIFF and JPEG files for the preview tests and benchmark
// with the same libraries the program reads them with, and decodes the
// JPEG previews the program writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "preview/rgb_image.h"

namespace kessalo::testing {

// An image described by its size, layout and one function that gives every
// sample (0-255, or 0-65535 at 16 bits).
struct RasterPixels {
  int width = 1;
  int height = 1;
  int channels = 3;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha
  int bit_depth = 8;  // 8 or 16 (JPEG: 8 only)
  std::function<int(int x, int y, int channel)> value;
};

// The same `levels` in every pixel, one per channel.
RasterPixels flat_pixels(int width, int height, std::vector<int> levels, int bit_depth = 8);

void write_png(const std::filesystem::path& path, const RasterPixels& pixels,
               bool interlaced = false);

// TIFF layouts: strips of `rows_per_strip` rows (0: the whole image in one)
// or tiles of 64 × 64 pixels; rows stored top down or bottom up.
struct TiffLayout {
  uint32_t rows_per_strip = 0;
  bool tiled = false;
  bool bottom_up = false;
  bool deflate = false;
};
void write_tiff(const std::filesystem::path& path, const RasterPixels& pixels,
                TiffLayout layout = {});

// A baseline JPEG of quality 95 (1 or 3 channels).
void write_jpeg(const std::filesystem::path& path, const RasterPixels& pixels,
                bool progressive = false);

// The JPEG `bytes` decoded to RGB; `components`, when given, receives the
// number of channels the file holds.
RgbImage decode_jpeg(std::string_view bytes, int* components = nullptr);

}  // namespace kessalo::testing
