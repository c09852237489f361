#include "preview/plane_preview.h"

// How this works: a preview needs only two sets of pixels, an evenly spaced
// sample of at most 160000 values for the black and white points, and one
// source pixel per output pixel. Both are visited in storage order by a
// single forward pass, so a file reader can skip the pieces that hold
// neither. The output pixels are kept as physical values until the sample
// has given the stretch.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace kessalo {

namespace {

constexpr int64_t kSampleTarget = 80000;
constexpr int64_t kReadPieceBytes = 1024 * 1024;
constexpr double kBlackPercentile = 0.01;
constexpr double kWhitePercentile = 0.995;

uint64_t unsigned_value(const unsigned char* bytes, int count, bool big_endian) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    value = (value << 8) | bytes[big_endian ? i : count - 1 - i];
  }
  return value;
}

double raw_value(const unsigned char* bytes, const PlaneFormat& format) {
  const int size = sample_size(format.type);
  const uint64_t bits = unsigned_value(bytes, size, format.big_endian);
  switch (format.type) {
    case SampleType::UInt8:
    case SampleType::UInt16:
    case SampleType::UInt32:
      return static_cast<double>(bits);
    case SampleType::Int16:
      return static_cast<int16_t>(bits);
    case SampleType::Int32:
      return static_cast<int32_t>(bits);
    case SampleType::Float32:
      return std::bit_cast<float>(static_cast<uint32_t>(bits));
    case SampleType::Float64:
      break;
  }
  return std::bit_cast<double>(bits);
}

// Source rows or columns of the output, by nearest-neighbour reduction with
// the scale factor `scale` (at least 1, so the indexes strictly increase).
std::vector<int64_t> source_indexes(int64_t source_size, double scale) {
  auto count = std::max<int64_t>(
      1, static_cast<int64_t>(std::floor(static_cast<double>(source_size) / scale)));
  std::vector<int64_t> indexes(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    indexes[static_cast<size_t>(i)] = std::min(
        source_size - 1, static_cast<int64_t>(std::floor(static_cast<double>(i) * scale)));
  }
  return indexes;
}

struct Stretch {
  double low = 0.0;
  double high = 0.0;
};

// Black point at the 1st and white point at the 99.5th percentile of the
// finite sample; the sample's extremes when those two coincide.
Stretch stretch_of(std::vector<double>& sample, std::string_view format_name) {
  if (sample.empty()) {
    throw std::invalid_argument(fmt::format("No finite {} image values", format_name));
  }
  std::sort(sample.begin(), sample.end());
  const size_t n = sample.size();
  auto at = [&](double fraction) {
    return sample[std::min(
        n - 1, static_cast<size_t>(std::floor(static_cast<double>(n) * fraction)))];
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

int sample_size(SampleType type) {
  switch (type) {
    case SampleType::UInt8:
      return 1;
    case SampleType::Int16:
    case SampleType::UInt16:
      return 2;
    case SampleType::Int32:
    case SampleType::UInt32:
    case SampleType::Float32:
      return 4;
    case SampleType::Float64:
      break;
  }
  return 8;
}

RgbImage plane_preview_image(const PlaneFormat& format, const PixelBytes& pixel_bytes,
                             int max_side, std::string_view format_name) {
  const int64_t pixel_count = format.width * format.height;
  const double scale = std::max({1.0, static_cast<double>(format.width) / max_side,
                                 static_cast<double>(format.height) / max_side});
  const std::vector<int64_t> rows = source_indexes(format.height, scale);
  const std::vector<int64_t> columns = source_indexes(format.width, scale);
  const size_t shown_count = rows.size() * columns.size();
  auto shown_position = [&](size_t i) {
    return rows[i / columns.size()] * format.width + columns[i % columns.size()];
  };
  auto value = [&](int64_t index) {
    return raw_value(pixel_bytes(index), format) * format.scale + format.zero;
  };

  const int64_t step = std::max<int64_t>(1, pixel_count / kSampleTarget);
  std::vector<double> sample;
  sample.reserve(static_cast<size_t>(pixel_count / step + 1));
  std::vector<double> shown;
  shown.reserve(shown_count);

  // One forward pass over both sets of positions, whichever comes first.
  constexpr int64_t kDone = std::numeric_limits<int64_t>::max();
  int64_t next_sample = 0;
  size_t next_shown = 0;
  while (true) {
    int64_t sample_at = next_sample < pixel_count ? next_sample : kDone;
    int64_t shown_at = next_shown < shown_count ? shown_position(next_shown) : kDone;
    if (sample_at == kDone && shown_at == kDone) break;
    if (sample_at <= shown_at) {
      double physical = value(sample_at);
      if (std::isfinite(physical)) sample.push_back(physical);
      next_sample += step;
    } else {
      shown.push_back(value(shown_at));
      ++next_shown;
    }
  }

  const Stretch stretch = stretch_of(sample, format_name);
  RgbImage image;
  image.width = static_cast<int>(columns.size());
  image.height = static_cast<int>(rows.size());
  image.pixels.reserve(shown_count * 3);
  for (double physical : shown) {
    image.pixels.insert(image.pixels.end(), 3, grey_level(physical, stretch));
  }
  return image;
}

PlaneFileReader::PlaneFileReader(const std::filesystem::path& path, const PlaneFormat& format,
                                 int64_t data_offset, std::string_view format_name)
    : path_(path),
      format_(format),
      data_offset_(data_offset),
      format_name_(format_name),
      in_(platform::open_regular_file(path, fmt::format("open {} file", format_name))) {}

const unsigned char* PlaneFileReader::pixel(int64_t index) {
  if (index >= piece_end_) load_piece(index);
  return reinterpret_cast<const unsigned char*>(piece_.data()) +
         (index - piece_start_) * format_.pixel_stride;
}

void PlaneFileReader::load_piece(int64_t first) {
  const int64_t pixel_count = format_.width * format_.height;
  const int64_t count =
      std::min(std::max<int64_t>(1, kReadPieceBytes / format_.pixel_stride), pixel_count - first);
  piece_.resize(static_cast<size_t>(count * format_.pixel_stride));
  errno = 0;
  const size_t got =
      platform::seek_file(in_.get(), data_offset_ + first * format_.pixel_stride)
          ? std::fread(piece_.data(), 1, piece_.size(), in_.get())
          : 0;
  if (std::ferror(in_.get())) {
    throw std::system_error(
        errno ? errno : EIO, std::generic_category(),
        fmt::format("read {} file {}", format_name_, platform::path_text(path_)));
  }
  // The size was checked up front; a short read means the file shrank since.
  if (got < piece_.size()) {
    throw std::invalid_argument(fmt::format("Incomplete {} image data", format_name_));
  }
  piece_start_ = first;
  piece_end_ = first + count;
}

}  // namespace kessalo
