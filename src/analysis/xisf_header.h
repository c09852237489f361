// Reading the header of a monolithic XISF file, the format in which
// N.I.N.A. can save images instead of FITS: the signature, the XML header
// after it, the FITS keywords and the attributes of the first image. Like
// the FITS readers there are two entry points: a never failing one that gives
// the eight exposure values, and one for the preview renderer that gives the
// whole header and reports why a file cannot be read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "analysis/exposure_values.h"
#include "analysis/fits_header.h"

namespace kessalo {

// The first bytes of every monolithic XISF file; a little-endian 32-bit
// header length and four reserved bytes follow, then the XML header.
inline constexpr std::string_view XISF_SIGNATURE = "XISF0100";
inline constexpr int64_t XISF_PREAMBLE_SIZE = 16;
// The longest XML header read. Headers of saved images hold a few kilobytes;
// the limit stops a forged length from allocating gigabytes.
inline constexpr int64_t XISF_HEADER_LIMIT = int64_t{16} * 1024 * 1024;

// The attributes of the first Image element as written, each empty when
// absent.
struct XisfImage {
  std::string geometry;       // "width:height:channels", or more dimensions before the channels
  std::string sample_format;  // "UInt8", "UInt16", "UInt32", "Float32", "Float64", ...
  std::string byte_order;     // "little" or "big"
  std::string pixel_storage;  // "Planar" (channel after channel) or "Normal" (interleaved)
  std::string location;       // "attachment:position:size", "inline:...", "embedded", "url(...)"
  std::string compression;    // "codec:uncompressed-size[:item-size]"
  std::string subblocks;      // the sizes of separately compressed pieces
};

struct XisfHeader {
  // The FITSKeyword elements of the first image: name trimmed and
  // upper-cased, value read by fits_value_text. When a name occurs several
  // times, the last non-empty value wins, as on FITS cards.
  FitsHeaderMap keywords;
  XisfImage image;
};

// The header of the monolithic XISF file at `path`. Throws std::system_error
// naming the path when the file cannot be opened or read, and
// std::invalid_argument naming the path and the reason when it does not
// start with XISF_SIGNATURE, its header length exceeds XISF_HEADER_LIMIT or
// the file, its XML is malformed or it has no xisf root with an Image
// element. Allocates the header only after its length has been checked.
XisfHeader read_xisf_header(const std::filesystem::path& path);

// The eight exposure values of the XISF file at `path`: frame type, exposure,
// filter, gain, offset and binning from its FITS keywords by the same rules
// as a FITS header, width and height from the first two dimensions of the
// first image's geometry. Never fails: a file that cannot be read, or is no
// readable XISF file, gives all eight fields empty.
ExposureValues read_xisf_header_values(const std::filesystem::path& path);

}  // namespace kessalo
