// Rendering the first image plane of a FITS file as a small grey preview:
// a sampled 1st to 99.5th percentile stretch and nearest-neighbour reduction,
// done by the program itself so that every pixel format N.I.N.A. writes is
// shown the same way.
#pragma once

#include <filesystem>

#include "preview/rgb_image.h"

namespace kessalo {

// The first plane of the FITS image at `path`, stretched to 8-bit grey and
// reduced so that neither side exceeds `max_side`, as RGB with equal channels;
// the first stored row is at the top. Throws std::invalid_argument with
// "Unsupported FITS image", "Incomplete FITS image data" or "No finite FITS
// image values", and std::system_error when the file cannot be read. Never
// holds more than one read buffer of pixel data at a time.
RgbImage fits_preview_image(const std::filesystem::path& path, int max_side);

}  // namespace kessalo
