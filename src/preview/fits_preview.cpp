#include "preview/fits_preview.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "analysis/fits_header.h"
#include "platform/platform.h"
#include "preview/plane_preview.h"

namespace kessalo {

namespace {

[[noreturn]] void fail(const char* message) { throw std::invalid_argument(message); }

// The sample type of a BITPIX value; nothing when it cannot be previewed.
std::optional<SampleType> sample_type_of(double bitpix) {
  struct Format {
    int bitpix;
    SampleType type;
  };
  constexpr Format kFormats[] = {{8, SampleType::UInt8},
                                 {16, SampleType::Int16},
                                 {32, SampleType::Int32},
                                 {-32, SampleType::Float32},
                                 {-64, SampleType::Float64}};
  for (const Format& format : kFormats) {
    if (bitpix == format.bitpix) return format.type;
  }
  return std::nullopt;
}

// The integer part of a size keyword; 0 when it is not positive or not a
// number. Values no file could hold are capped, since converting them to an
// integer would be undefined.
int64_t header_dimension(const FitsHeaderMap& header, std::string_view key) {
  double value = std::trunc(fits_header_float(header, key, 0.0));
  if (!(value >= 1.0)) return 0;
  constexpr double kCap = 0x1p62;
  return value >= kCap ? static_cast<int64_t>(kCap) : static_cast<int64_t>(value);
}

// The sizes come from an untrusted header: a plane whose byte count does not
// fit in 64 bits or exceeds what the file holds is refused before anything
// is allocated for it.
PlaneFormat plane_of(const std::filesystem::path& path, const FitsHeader& header) {
  PlaneFormat plane;
  std::optional<SampleType> type =
      sample_type_of(std::trunc(fits_header_float(header.values, "BITPIX", 0.0)));
  plane.width = header_dimension(header.values, "NAXIS1");
  plane.height = header_dimension(header.values, "NAXIS2");
  if (!type || plane.width == 0 || plane.height == 0) fail("Unsupported FITS image");
  plane.type = *type;
  plane.big_endian = true;
  plane.pixel_stride = sample_size(plane.type);
  plane.scale = fits_header_float(header.values, "BSCALE", 1.0);
  plane.zero = fits_header_float(header.values, "BZERO", 0.0);

  constexpr int64_t kMaxBytes = std::numeric_limits<int64_t>::max();
  if (plane.width > kMaxBytes / plane.height / plane.pixel_stride) {
    fail("Incomplete FITS image data");
  }
  const int64_t plane_bytes = plane.width * plane.height * plane.pixel_stride;
  std::error_code error;
  auto file_size = static_cast<int64_t>(std::filesystem::file_size(path, error));
  if (error) {
    throw std::system_error(error, fmt::format("size of FITS file {}", platform::path_text(path)));
  }
  if (file_size - header.data_offset < plane_bytes) fail("Incomplete FITS image data");
  return plane;
}

}  // namespace

RgbImage fits_preview_image(const std::filesystem::path& path, int max_side) {
  const FitsHeader header = read_fits_header(path);
  const PlaneFormat plane = plane_of(path, header);
  PlaneFileReader reader(path, plane, header.data_offset, "FITS");
  return plane_preview_image(
      plane, [&](int64_t index) { return reader.pixel(index); }, max_side, "FITS");
}

}  // namespace kessalo
