/*
 * Averages source pixels into a smaller image using integer sums. reduced_size works out a size
 * that can serve as the constructor's output. add splits each pixel along both axes with share_of
 * and adds level × area to at most four output cells, and result divides each sum by the area of
 * one output pixel. result leaves the sums as they are, so it may be called before all pixels are
 * in, but unfinished cells then come out too dark.
 */
#include "preview/area_reduction.h"

#include <algorithm>
#include <cmath>

namespace kessalo {

// Coordinates are scaled so that every boundary is an integer: a source
// pixel is `output` units wide and an output pixel `source` units, so the
// area an output pixel covers is source_width × source_height units and
// every share is exact.

ReducedSize reduced_size(int64_t width, int64_t height, int max_side) {
  const int64_t longer = std::max(width, height);
  if (longer <= max_side) return {static_cast<int>(width), static_cast<int>(height)};
  auto scaled = [&](int64_t side) {
    const double exact = static_cast<double>(side) * max_side / static_cast<double>(longer);
    // A very thin image would round to nothing: 10000 × 3 at 100 gives 0.03, hence the floor of 1.
    return std::max(1, static_cast<int>(std::lround(exact)));
  };
  return {width == longer ? max_side : scaled(width), height == longer ? max_side : scaled(height)};
}

AreaReduction::AreaReduction(int64_t source_width, int64_t source_height, ReducedSize output)
    : source_width_(source_width),
      source_height_(source_height),
      output_(output),
      sums_(static_cast<size_t>(output.width) * static_cast<size_t>(output.height) * 3, 0) {}

// With 5 source and 3 output pixels, x = 1 spans units 3 to 6 and the boundary is at 5, giving {0,
// 2, 1}. Since output is no larger than source, a pixel crosses at most one boundary.
AreaReduction::Share AreaReduction::share_of(int64_t x, int64_t source, int64_t output) {
  const int64_t start = x * output;
  const int64_t end = start + output;
  const int64_t first = start / source;
  const int64_t boundary = (first + 1) * source;
  if (end <= boundary) return {first, output, 0};
  return {first, boundary - start, end - boundary};
}

void AreaReduction::add(int64_t y, const uint8_t* rgb, int64_t count, int64_t x_first,
                        int64_t x_step) {
  const Share row = share_of(y, source_height_, output_.height);
  const int64_t width = output_.width;
  uint64_t* first_row = sums_.data() + row.first * width * 3;
  uint64_t* next_row = row.weight_next ? first_row + width * 3 : nullptr;
  for (int64_t i = 0; i < count; ++i, rgb += 3) {
    const Share column = share_of(x_first + i * x_step, source_width_, width);
    const int64_t columns[2] = {column.first, column.first + 1};
    const int64_t column_weights[2] = {column.weight_first, column.weight_next};
    // A zero weight_next ends the loop, which keeps the last column from reaching past its row.
    for (int c = 0; c < 2 && column_weights[c]; ++c) {
      const uint64_t across = static_cast<uint64_t>(column_weights[c]);
      uint64_t* cell = first_row + columns[c] * 3;
      const uint64_t in_first = across * static_cast<uint64_t>(row.weight_first);
      for (int channel = 0; channel < 3; ++channel) cell[channel] += rgb[channel] * in_first;
      if (!next_row) continue;
      cell = next_row + columns[c] * 3;
      const uint64_t in_next = across * static_cast<uint64_t>(row.weight_next);
      for (int channel = 0; channel < 3; ++channel) cell[channel] += rgb[channel] * in_next;
    }
  }
}

RgbImage AreaReduction::result() const {
  const uint64_t area = static_cast<uint64_t>(source_width_) * static_cast<uint64_t>(source_height_);
  RgbImage image;
  image.width = output_.width;
  image.height = output_.height;
  image.pixels.resize(sums_.size());
  for (size_t i = 0; i < sums_.size(); ++i) {
    // Adding half the area rounds to nearest: sum 38 over area 15 gives 45 / 15 = 3.
    image.pixels[i] = static_cast<uint8_t>((sums_[i] + area / 2) / area);
  }
  return image;
}

}  // namespace kessalo
