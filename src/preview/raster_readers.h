// The decoders of the raster formats a preview accepts, each shrinking the
// image while it reads it (area_reduction.h). Used by image_library.cpp,
// which recognises the format and names the file in every message.
#pragma once

#include <cstdint>
#include <cstdio>

#include "preview/area_reduction.h"
#include "preview/rgb_image.h"

namespace kessalo {

// Throws std::runtime_error "W x H pixels is too large for a preview" when
// the declared size exceeds MAX_RASTER_PIXELS, before anything is decoded,
// and "the image declares no pixels" when a side is not positive.
void check_raster_size(int64_t width, int64_t height);

// Each reads the image from `file`, positioned at its first byte, and
// returns it reduced to fit within `max_side` × `max_side` as 8-bit RGB;
// alpha is dropped, grey is copied into all three channels and deeper
// channels are scaled to 8 bits. Throws std::runtime_error with the reason
// (the library's message, without the file's name) when the data cannot be
// decoded, and what check_raster_size throws.
RgbImage read_png_reduced(std::FILE* file, int max_side);
RgbImage read_jpeg_reduced(std::FILE* file, int max_side);
RgbImage read_tiff_reduced(std::FILE* file, int max_side);

}  // namespace kessalo
