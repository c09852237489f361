#include "preview/fits_preview.h"

// How this works: a preview needs only two sets of pixels, an evenly spaced
// sample of at most 160000 values for the black and white points, and one
// source pixel per output pixel. Both are visited in file order by a single
// forward pass that reads the plane in pieces of 1 MiB and skips pieces that
// hold neither, so memory stays small however large the plane is. The output
// pixels are kept as physical values until the sample has given the stretch.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "analysis/fits_header.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr int64_t kSampleTarget = 80000;
constexpr int64_t kReadPieceBytes = 1024 * 1024;
constexpr double kBlackPercentile = 0.01;
constexpr double kWhitePercentile = 0.995;

// Everything the pass needs to know about the first image plane.
struct Plane {
  int bitpix = 0;
  int bytes_per_pixel = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t pixel_count = 0;
  double bscale = 1.0;
  double bzero = 0.0;
  int64_t data_offset = 0;
};

[[noreturn]] void fail(const char* message) { throw std::invalid_argument(message); }

// Bytes per pixel of a BITPIX value, 0 when it cannot be previewed.
int bytes_per_pixel(double bitpix) {
  for (int supported : {8, 16, 32, -32, -64}) {
    if (bitpix == supported) return std::abs(supported) / 8;
  }
  return 0;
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
Plane plane_of(const std::filesystem::path& path, const FitsHeader& header) {
  Plane plane;
  double bitpix = std::trunc(fits_header_float(header.values, "BITPIX", 0.0));
  plane.bytes_per_pixel = bytes_per_pixel(bitpix);
  plane.width = header_dimension(header.values, "NAXIS1");
  plane.height = header_dimension(header.values, "NAXIS2");
  if (plane.bytes_per_pixel == 0 || plane.width == 0 || plane.height == 0) {
    fail("Unsupported FITS image");
  }
  plane.bitpix = static_cast<int>(bitpix);
  plane.bscale = fits_header_float(header.values, "BSCALE", 1.0);
  plane.bzero = fits_header_float(header.values, "BZERO", 0.0);
  plane.data_offset = header.data_offset;

  constexpr int64_t kMaxBytes = std::numeric_limits<int64_t>::max();
  if (plane.width > kMaxBytes / plane.height / plane.bytes_per_pixel) {
    fail("Incomplete FITS image data");
  }
  plane.pixel_count = plane.width * plane.height;
  const int64_t plane_bytes = plane.pixel_count * plane.bytes_per_pixel;
  std::error_code error;
  auto file_size = static_cast<int64_t>(std::filesystem::file_size(path, error));
  if (error) {
    throw std::system_error(error, fmt::format("size of FITS file {}", platform::path_text(path)));
  }
  if (file_size - plane.data_offset < plane_bytes) fail("Incomplete FITS image data");
  return plane;
}

uint64_t big_endian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

double raw_value(const unsigned char* bytes, int bitpix) {
  switch (bitpix) {
    case 8:
      return bytes[0];
    case 16:
      return static_cast<int16_t>(big_endian(bytes, 2));
    case 32:
      return static_cast<int32_t>(big_endian(bytes, 4));
    case -32:
      return std::bit_cast<float>(static_cast<uint32_t>(big_endian(bytes, 4)));
    default:
      return std::bit_cast<double>(big_endian(bytes, 8));
  }
}

// Physical pixel values of the plane, read forward in pieces. Indexes asked
// for must not decrease from one call to the next.
class PlaneReader {
 public:
  PlaneReader(const std::filesystem::path& path, const Plane& plane)
      : path_(path), plane_(plane), in_(platform::open_regular_file(path, "open FITS file")) {}

  double value(int64_t index) {
    if (index >= piece_end_) load_piece(index);
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece_.data()) +
                        (index - piece_start_) * plane_.bytes_per_pixel;
    return raw_value(bytes, plane_.bitpix) * plane_.bscale + plane_.bzero;
  }

 private:
  void load_piece(int64_t first) {
    int64_t count = std::min(kReadPieceBytes / plane_.bytes_per_pixel, plane_.pixel_count - first);
    piece_.resize(static_cast<size_t>(count * plane_.bytes_per_pixel));
    errno = 0;
    const size_t got =
        platform::seek_file(in_.get(), plane_.data_offset + first * plane_.bytes_per_pixel)
            ? std::fread(piece_.data(), 1, piece_.size(), in_.get())
            : 0;
    if (std::ferror(in_.get())) {
      throw std::system_error(errno ? errno : EIO, std::generic_category(),
                              fmt::format("read FITS file {}", platform::path_text(path_)));
    }
    // The size was checked up front; a short read means the file shrank since.
    if (got < piece_.size()) fail("Incomplete FITS image data");
    piece_start_ = first;
    piece_end_ = first + count;
  }

  const std::filesystem::path& path_;
  const Plane& plane_;
  platform::File in_;
  std::string piece_;
  int64_t piece_start_ = 0;
  int64_t piece_end_ = 0;
};

// Source rows or columns of the output, by nearest-neighbour reduction with
// the scale factor `scale` (at least 1, so the indexes strictly increase).
std::vector<int64_t> source_indexes(int64_t source_size, double scale) {
  auto count = std::max<int64_t>(1, static_cast<int64_t>(std::floor(static_cast<double>(source_size) / scale)));
  std::vector<int64_t> indexes(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    indexes[static_cast<size_t>(i)] =
        std::min(source_size - 1, static_cast<int64_t>(std::floor(static_cast<double>(i) * scale)));
  }
  return indexes;
}

struct Stretch {
  double low = 0.0;
  double high = 0.0;
};

// Black point at the 1st and white point at the 99.5th percentile of the
// finite sample; the sample's extremes when those two coincide.
Stretch stretch_of(std::vector<double>& sample) {
  if (sample.empty()) fail("No finite FITS image values");
  std::sort(sample.begin(), sample.end());
  const size_t n = sample.size();
  auto at = [&](double fraction) {
    return sample[std::min(n - 1, static_cast<size_t>(std::floor(static_cast<double>(n) * fraction)))];
  };
  Stretch stretch{at(kBlackPercentile), at(kWhitePercentile)};
  if (stretch.high <= stretch.low) {
    stretch.low = sample.front();
    stretch.high = sample.back() > sample.front() ? sample.back() : sample.front() + 1.0;
  }
  return stretch;
}

uint8_t grey_level(double value, const Stretch& stretch) {
  if (!std::isfinite(value)) value = stretch.low;
  // Written so that a NaN ratio (from infinite differences of extreme
  // values) comes out black rather than as an undefined conversion.
  double ratio = (value - stretch.low) / (stretch.high - stretch.low);
  if (ratio >= 1.0) return 255;
  return ratio > 0.0 ? static_cast<uint8_t>(ratio * 255.0) : 0;
}

}  // namespace

RgbImage fits_preview_image(const std::filesystem::path& path, int max_side) {
  const Plane plane = plane_of(path, read_fits_header(path));
  const double scale = std::max({1.0, static_cast<double>(plane.width) / max_side,
                                 static_cast<double>(plane.height) / max_side});
  const std::vector<int64_t> rows = source_indexes(plane.height, scale);
  const std::vector<int64_t> columns = source_indexes(plane.width, scale);
  const size_t shown_count = rows.size() * columns.size();
  auto shown_position = [&](size_t i) {
    return rows[i / columns.size()] * plane.width + columns[i % columns.size()];
  };

  const int64_t step = std::max<int64_t>(1, plane.pixel_count / kSampleTarget);
  std::vector<double> sample;
  sample.reserve(static_cast<size_t>(plane.pixel_count / step + 1));
  std::vector<double> shown;
  shown.reserve(shown_count);

  // One forward pass over both sets of positions, whichever comes first.
  PlaneReader reader(path, plane);
  constexpr int64_t kDone = std::numeric_limits<int64_t>::max();
  int64_t next_sample = 0;
  size_t next_shown = 0;
  while (true) {
    int64_t sample_at = next_sample < plane.pixel_count ? next_sample : kDone;
    int64_t shown_at = next_shown < shown_count ? shown_position(next_shown) : kDone;
    if (sample_at == kDone && shown_at == kDone) break;
    if (sample_at <= shown_at) {
      double value = reader.value(sample_at);
      if (std::isfinite(value)) sample.push_back(value);
      next_sample += step;
    } else {
      shown.push_back(reader.value(shown_at));
      ++next_shown;
    }
  }

  const Stretch stretch = stretch_of(sample);
  RgbImage image;
  image.width = static_cast<int>(columns.size());
  image.height = static_cast<int>(rows.size());
  image.pixels.reserve(shown_count * 3);
  for (double value : shown) image.pixels.insert(image.pixels.end(), 3, grey_level(value, stretch));
  return image;
}

}  // namespace kessalo
