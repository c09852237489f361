// The raster side of previews: PNG, JPEG and TIFF images decoded and shrunk
// while they are read (libpng, libjpeg, libtiff), and the JPEG encoding of
// every preview. The libraries' types stay inside src/preview.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "preview/rgb_image.h"

namespace kessalo {

// Raster images with more pixels than this are refused before decoding, so
// that a small file declaring an enormous size cannot tie up memory or time.
inline constexpr int64_t MAX_RASTER_PIXELS = int64_t{1} << 28;

// The raster image at `path`, its format recognised from its first bytes
// (PNG, JPEG or TIFF, whatever the extension), shrunk to fit within
// `max_side` × `max_side` keeping its aspect ratio and never enlarged, as
// 8-bit RGB: alpha dropped, grey copied into the three channels, deeper
// channels scaled down. Throws std::system_error naming the path when the
// file cannot be opened or is not a regular file, and std::runtime_error
// "read image <path>: <reason>" when it is in another format, cannot be
// decoded or holds more than MAX_RASTER_PIXELS pixels.
RgbImage raster_preview_image(const std::filesystem::path& path, int max_side);

// `image` encoded as a baseline JFIF file of quality 80 with optimised
// Huffman tables and no other metadata; the same image gives the same bytes
// on every system. Throws std::runtime_error with the library's message.
std::string encode_jpeg(const RgbImage& image);

}  // namespace kessalo
