#include "preview/area_reduction.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace kessalo {
namespace {

TEST(ReducedSize, LongerSideBecomesTheLimitAndTheShorterOneIsRounded) {
  struct Case {
    int64_t width, height;
    int expected_width, expected_height;
  };
  const Case cases[] = {
      {6000, 4000, 400, 267}, {4000, 6000, 267, 400}, {300, 200, 300, 200},
      {400, 400, 400, 400},   {401, 1, 400, 1},       {1, 1000000, 1, 400},
      {100000, 3, 400, 1},    {803, 601, 400, 299},
  };
  for (const Case& c : cases) {
    const ReducedSize size = reduced_size(c.width, c.height, 400);
    EXPECT_EQ(size.width, c.expected_width) << c.width << " x " << c.height;
    EXPECT_EQ(size.height, c.expected_height) << c.width << " x " << c.height;
  }
}

// A grey image of `width` × `height` whose level at (x, y) is level(x, y),
// reduced to `output`, its pixels added row by row.
template <typename Level>
RgbImage reduce(int64_t width, int64_t height, ReducedSize output, Level level) {
  AreaReduction reduction(width, height, output);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      std::fill_n(row.begin() + x * 3, 3, static_cast<uint8_t>(level(x, y)));
    }
    reduction.add(y, row.data(), width);
  }
  return reduction.result();
}

TEST(AreaReduction, EachOutputPixelIsTheRoundedAverageOfTheAreaItCovers) {
  // 2 × 2 blocks of 10, 20, 30, 41 average to 25.25, and 30, 30, 30, 31 to 30.25.
  const uint8_t blocks[2][4] = {{10, 20, 30, 30}, {30, 41, 30, 31}};
  RgbImage image = reduce(4, 2, {2, 1}, [&](int64_t x, int64_t y) { return blocks[y][x]; });
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{25, 25, 25, 30, 30, 30}));

  // Three pixels onto two: the middle one is split between both halves,
  // (2 × 0 + 1 × 90) / 3 = 30 and (1 × 90 + 2 × 255) / 3 = 200.
  const uint8_t levels[] = {0, 90, 255};
  image = reduce(3, 1, {2, 1}, [&](int64_t x, int64_t) { return levels[x]; });
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{30, 30, 30, 200, 200, 200}));

  // Nothing to reduce: every pixel stays as it is.
  image = reduce(5, 3, {5, 3}, [](int64_t x, int64_t y) { return x * 40 + y; });
  for (int64_t i = 0; i < 15; ++i) {
    EXPECT_EQ(image.pixels[static_cast<size_t>(i) * 3], (i % 5) * 40 + i / 5) << i;
  }
}

// Interlace passes and tiles deliver pixels out of order and a few at a
// time; the exact integer sums give the same bytes as row order.
TEST(AreaReduction, PixelsInAnyOrderAndStrideGiveTheSameResult) {
  const int64_t width = 37, height = 23;
  auto level = [](int64_t x, int64_t y) { return (x * 13 + y * 29) % 256; };
  const RgbImage in_order = reduce(width, height, {10, 7}, level);

  std::vector<int64_t> rows(height);
  std::iota(rows.begin(), rows.end(), 0);
  std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
  AreaReduction shuffled(width, height, {10, 7});
  for (int64_t y : rows) {
    // Even columns first, then odd ones, as two strided deliveries.
    for (int64_t first : {0, 1}) {
      std::vector<uint8_t> pixels;
      for (int64_t x = first; x < width; x += 2) pixels.insert(pixels.end(), 3, uint8_t(level(x, y)));
      shuffled.add(y, pixels.data(), static_cast<int64_t>(pixels.size() / 3), first, 2);
    }
  }
  EXPECT_EQ(shuffled.result().pixels, in_order.pixels);
}

}  // namespace
}  // namespace kessalo
