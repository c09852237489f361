// Shrinks a raster image while it is decoded: every output pixel is the
// average of the source area it covers (a box filter), gathered from source
// pixels in any order, so that a decoder hands over rows, interlace passes or
// tiles as they come and the whole source image is never held.
#pragma once

#include <cstdint>
#include <vector>

#include "preview/rgb_image.h"

namespace kessalo {

// The size a `width` × `height` image is shown at: unchanged when it fits
// within `max_side` × `max_side`, otherwise scaled down, keeping its aspect
// ratio, until its longer side is `max_side` (the shorter one rounded, at
// least 1). REQUIRES: all three are positive.
struct ReducedSize {
  int width;
  int height;
};
ReducedSize reduced_size(int64_t width, int64_t height, int max_side);

class AreaReduction {
 public:
  // REQUIRES: the source sides are positive, their product fits in 2^40, and
  // the output sides are positive and no larger than the source's.
  AreaReduction(int64_t source_width, int64_t source_height, ReducedSize output);

  // Adds `count` RGB pixels (three bytes each) of source row `y`: the first
  // at column `x_first`, each next one `x_step` columns further.
  // REQUIRES: every pixel lies inside the source and is added once.
  void add(int64_t y, const uint8_t* rgb, int64_t count, int64_t x_first = 0,
           int64_t x_step = 1);

  // The averages, rounded to the nearest level. Source pixels never added
  // count as black.
  RgbImage result() const;

 private:
  // Where source pixel `x` of `source` pixels falls among `output` pixels:
  // the first output pixel it covers and how much of it, in units of
  // 1/source of an output pixel; the rest of its width falls on the next.
  struct Share {
    int64_t first;
    int64_t weight_first;
    int64_t weight_next;
  };
  static Share share_of(int64_t x, int64_t source, int64_t output);

  int64_t source_width_;
  int64_t source_height_;
  ReducedSize output_;
  // Sums of level × covered area per output channel; exact integers, so
  // that the result does not depend on the order of the pixels or the
  // processor.
  std::vector<uint64_t> sums_;
};

}  // namespace kessalo
