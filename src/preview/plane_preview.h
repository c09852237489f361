// The preview of one stored image plane, whatever file format holds it: its
// samples decoded to physical values, a sampled 1st to 99.5th percentile
// stretch and nearest-neighbour reduction, done by the program itself so
// that FITS and XISF images look alike. Also reads a plane stored
// uncompressed in a file forward in pieces, so that memory stays small
// however large the plane is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "preview/rgb_image.h"

namespace kessalo {

enum class SampleType { UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

// How the pixels of the plane are stored and what they mean.
struct PlaneFormat {
  int64_t width = 0;
  int64_t height = 0;
  SampleType type = SampleType::UInt8;
  bool big_endian = false;
  // Bytes from one pixel of the plane to the next: the sample size, or
  // more when the channels of a pixel are stored side by side.
  int64_t pixel_stride = 1;
  // Physical value = raw value × scale + zero.
  double scale = 1.0;
  double zero = 0.0;
};

// Bytes per sample of `type`.
int sample_size(SampleType type);

// The stored bytes of the pixel at `index` (row by row, the first stored row
// first). Indexes asked for never decrease from one call to the next; the
// bytes stay valid until the next call.
using PixelBytes = std::function<const unsigned char*(int64_t index)>;

// The plane stretched to 8-bit grey and reduced so that neither side exceeds
// `max_side`, as RGB with equal channels, the first stored row at the top.
// `format_name` ("FITS", "XISF") completes the failure message: throws
// std::invalid_argument "No finite <format_name> image values" when the
// sample holds no finite value. Asks for at most 160000 sampled pixels and
// one pixel per output pixel.
// REQUIRES: width and height are positive.
RgbImage plane_preview_image(const PlaneFormat& format, const PixelBytes& pixel_bytes,
                             int max_side, std::string_view format_name);

// The pixels of a plane stored uncompressed in the file at `path` from byte
// `data_offset` on, read forward in pieces of 1 MiB.
class PlaneFileReader {
 public:
  // Throws std::system_error naming the path when the file cannot be opened.
  // REQUIRES: the file held the whole plane when its size was checked.
  PlaneFileReader(const std::filesystem::path& path, const PlaneFormat& format,
                  int64_t data_offset, std::string_view format_name);

  // The bytes of pixel `index`, as PixelBytes promises. Throws
  // std::system_error naming the path when reading fails, and
  // std::invalid_argument "Incomplete <format_name> image data" when the
  // file has shrunk since its size was checked.
  const unsigned char* pixel(int64_t index);

 private:
  void load_piece(int64_t first);

  std::filesystem::path path_;
  PlaneFormat format_;
  int64_t data_offset_;
  std::string format_name_;
  platform::File in_;
  std::string piece_;
  int64_t piece_start_ = 0;
  int64_t piece_end_ = 0;
};

}  // namespace kessalo
