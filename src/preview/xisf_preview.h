// Rendering the first image of a monolithic XISF file as a small grey
// preview, stretched and reduced exactly as FITS previews are. Reads the
// data block attached to the file, stored as it is or compressed with zlib,
// LZ4 or Zstandard, with or without byte shuffling; refuses every other
// layout with the reason.
#pragma once

#include <cstdint>
#include <filesystem>

#include "preview/rgb_image.h"

namespace kessalo {

// The largest image block that is decompressed in memory (and the largest
// compressed block read). Images saved by cameras need a few hundred
// megabytes at most; a header must not make a preview take more.
inline constexpr int64_t XISF_DECOMPRESSED_LIMIT = int64_t{1024} * 1024 * 1024;

// The first channel of the first plane of the first image of the XISF file at
// `path`, as fits_preview_image shows a FITS plane. Throws
// std::invalid_argument whose message names the path and the reason, and
// starts with "Unreadable XISF header" (see read_xisf_header), "Unsupported
// XISF image" (distributed or inline data, other codecs, sample formats,
// storage orders or compressed sub-blocks), "Incomplete XISF image data" (the
// data block lies beyond the end of the file or is smaller than the
// geometry), or "Damaged XISF image data" (a compressed block does not
// decompress to exactly the size its header and geometry give); or is "No
// finite XISF image values". Throws std::system_error when the file cannot be
// read. Every size in the header is checked against the file and
// XISF_DECOMPRESSED_LIMIT before anything is allocated for it.
RgbImage xisf_preview_image(const std::filesystem::path& path, int max_side);

}  // namespace kessalo
