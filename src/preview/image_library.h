// The program's use of libvips: starting the library, decoding and shrinking
// raster images, and encoding previews as JPEG. libvips types stay inside
// this unit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "preview/rgb_image.h"

namespace kessalo {

// Raster images with more pixels than this are refused before decoding, so
// that a small file declaring an enormous size cannot tie up memory or time.
inline constexpr int64_t MAX_RASTER_PIXELS = int64_t{1} << 28;

// Starts libvips once per process. Throws std::runtime_error saying that the
// image library is unavailable when it cannot start, or when the program was
// built without it.
void require_image_library();

// The raster image at `path` (its format recognised from the content), shrunk
// to fit within `max_side` × `max_side` keeping its aspect ratio and never
// enlarged, as 8-bit sRGB without alpha; deeper channels are scaled down.
// Throws std::system_error naming the path when the file cannot be opened or
// is not a regular file, and std::runtime_error naming the path with the
// library's message when it cannot be decoded or holds more than
// MAX_RASTER_PIXELS pixels.
// REQUIRES: require_image_library() has succeeded.
RgbImage raster_preview_image(const std::filesystem::path& path, int max_side);

// `image` encoded as a baseline JPEG of quality 80 with optimised Huffman
// tables and no metadata. Throws std::runtime_error with the library's message.
// REQUIRES: require_image_library() has succeeded.
std::string encode_jpeg(const RgbImage& image);

}  // namespace kessalo
