/*
 * Renders small FITS files built in memory and checks the size and grey levels of the resulting
 * preview. The fixture writes the bytes to a temporary file, passes it to the renderer with a
 * limit of 400 for the longer side, and grey_levels reduces the RGB result to one number per
 * pixel. Most expected levels are worked out by hand, while one larger noisy image is compared
 * with a plain reimplementation of the stretch. The last tests fix which exception and message
 * each kind of bad input gives.
 */
#include "preview/fits_preview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "preview/fits_test_file.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::fits_header_bytes;
using testing::fits_image;
using testing::fits_pixel_bytes;
using testing::FitsCards;
using testing::pixel_list;
using testing::ScopedTempDir;
using testing::write_file;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class FitsPreviewTest : public ::testing::Test {
 protected:
  // Each call overwrites the same image.fits, so a test can render many cases in a loop, one file
  // at a time.
  RgbImage render(std::string_view bytes) {
    write_file(dir / "image.fits", bytes);
    return fits_preview_image(dir / "image.fits", 400);
  }
  ScopedTempDir dir;
};

// The grey level of every output pixel, failing when the channels differ.
std::vector<int> grey_levels(const RgbImage& image) {
  std::vector<int> levels;
  for (size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
    // A mismatch is recorded without stopping, and the red value stands for the pixel.
    EXPECT_TRUE(image.pixels[i] == image.pixels[i + 1] && image.pixels[i] == image.pixels[i + 2])
        << "pixel " << i / 3;
    levels.push_back(image.pixels[i]);
  }
  return levels;
}

TEST_F(FitsPreviewTest, LongerSideIsReducedTo400) {
  struct Case {
    int64_t width, height;
    int expected_width, expected_height;
  };
  // Sides are rounded down, not to the nearest: 6000 × 4000 is divided by 15, and 266.67 becomes
  // 266. A side that would fall to 0 is held at 1, as with 1 × 1000000, and an image within the
  // limit is not enlarged.
  const Case cases[] = {
      {6000, 4000, 400, 266}, {300, 200, 300, 200}, {1, 1000000, 1, 400},
      {401, 3, 400, 2},       {400, 400, 400, 400},
  };
  for (const Case& c : cases) {
    RgbImage image = render(fits_image(8, c.width, c.height, [](int64_t i) { return i % 251; }));
    std::string label = std::to_string(c.width) + " x " + std::to_string(c.height);
    EXPECT_EQ(image.width, c.expected_width) << label;
    EXPECT_EQ(image.height, c.expected_height) << label;
    EXPECT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height) * 3) << label;
  }
}

// A 2 × 2 image of the values 0, 1, 2, 4 (times a scale that exercises the
// format's sign and high bytes) gives the grey levels 0, 63, 127, 255 with the
// first stored row on top.
TEST_F(FitsPreviewTest, EveryPixelFormatIsDecodedBigEndian) {
  struct Case {
    int bitpix;
    double base, unit;
  };
  const Case cases[] = {
      {8, 0, 60}, {16, -30000, 15000}, {32, -2e9, 1e9}, {-32, -1.5, 0.75}, {-64, -3e200, 1e200},
  };
  for (const Case& c : cases) {
    // Index 3 maps to 4, so 16-bit pixels are -30000, -15000, 0 and 30000. They lie at 0, 1/4, 1/2
    // and 1 of the range, and 255 times that, rounded down, is 0, 63, 127 and 255.
    auto value = [&](int64_t i) { return c.base + c.unit * (i == 3 ? 4 : double(i)); };
    RgbImage image = render(fits_image(c.bitpix, 2, 2, value));
    EXPECT_EQ(grey_levels(image), (std::vector<int>{0, 63, 127, 255})) << "BITPIX " << c.bitpix;
  }
}

TEST_F(FitsPreviewTest, ScalingCardsGivePhysicalValues) {
  struct Case {
    const char* label;
    std::vector<double> raw;
    FitsCards cards;
    std::vector<int> expected;
  };
  // With BSCALE -1 the physical values are 0, -1, -2 and -4, so the largest raw value is the
  // darkest and raw 1 gives 3/4 of 255, or 191. Cards holding text are no error and leave the
  // levels as they would be without them.
  const Case cases[] = {
      // Physical 0, 16000, 32000, 64000: above 32767 must stay the brightest.
      {"BZERO 32768",
       {-32768, -16768, -768, 31232},
       {{"BSCALE", "1"}, {"BZERO", "32768"}},
       {0, 63, 127, 255}},
      {"negative BSCALE", {0, 1, 2, 4}, {{"BSCALE", "-1"}}, {255, 191, 127, 0}},
      {"BSCALE not a number",
       {0, 1, 2, 4},
       {{"BSCALE", "'x'"}, {"BZERO", "'y'"}},
       {0, 63, 127, 255}},
  };
  for (const Case& c : cases) {
    RgbImage image = render(fits_image(16, 4, 1, pixel_list(c.raw), c.cards));
    EXPECT_EQ(grey_levels(image), c.expected) << c.label;
  }
}

TEST_F(FitsPreviewTest, ConstantImageIsBlack) {
  // Black and white point coincide here, so the stretch needs a substitute range to avoid dividing
  // by zero.
  RgbImage image = render(fits_image(16, 50, 30, [](int64_t) { return 7; }));
  EXPECT_EQ(grey_levels(image), std::vector<int>(50 * 30, 0));
}

// A non-finite pixel is left out of the sample (otherwise the white point
// would be 4 only by luck of the sort) and drawn as the black point.
TEST_F(FitsPreviewTest, NonFinitePixelsAreBlackAndNotSampled) {
  for (double odd : {kNaN, kInf, -kInf}) {
    // The finite sample is 0, 2, 4, which puts the middle value at half the range: 127.5, cut to
    // 127.
    RgbImage image = render(fits_image(-32, 5, 1, pixel_list({odd, 0, 2, 4, odd})));
    EXPECT_EQ(grey_levels(image), (std::vector<int>{0, 0, 127, 255, 0})) << odd;
  }
}

TEST_F(FitsPreviewTest, CubeShowsItsFirstPlane) {
  // The second plane holds the first one's values in reverse, so showing it would give 255, 127,
  // 63, 0.
  std::string bytes =
      fits_header_bytes(
          {{"BITPIX", "16"}, {"NAXIS", "3"}, {"NAXIS1", "2"}, {"NAXIS2", "2"}, {"NAXIS3", "2"}}) +
      fits_pixel_bytes(16, 8, pixel_list({0, 1, 2, 4, 4, 2, 1, 0}));
  EXPECT_EQ(grey_levels(render(bytes)), (std::vector<int>{0, 63, 127, 255}));
}

// The stretch and reduction computed the plain way, with every physical value
// in memory, for comparison with the renderer's single pass.
std::vector<int> reference_levels(const std::vector<double>& physical, int64_t width,
                                  int64_t height, int max_side) {
  const int64_t count = width * height;
  // The step is counted over all pixels and non-finite ones are dropped afterwards, so they leave
  // gaps and do not shift which pixels are sampled.
  const int64_t step = std::max<int64_t>(1, count / 80000);
  std::vector<double> sample;
  for (int64_t i = 0; i < count; i += step) {
    if (std::isfinite(physical[size_t(i)])) sample.push_back(physical[size_t(i)]);
  }
  std::sort(sample.begin(), sample.end());
  const size_t n = sample.size();
  // The black and white points are the sorted values at 1% and 99.5% of the sample. Four values
  // give indexes 0 and 3, the full range. At least one finite value is required, since n - 1 would
  // wrap round for an empty sample.
  double low = sample[std::min(n - 1, size_t(std::floor(double(n) * 0.01)))];
  double high = sample[std::min(n - 1, size_t(std::floor(double(n) * 0.995)))];
  // Equal percentiles do not prove a constant image, as a few outliers may lie beyond them. The
  // full range is tried first, and only a constant sample gets a range of 1.
  if (high <= low) {
    low = sample.front();
    high = sample.back() > sample.front() ? sample.back() : sample.front() + 1.0;
  }
  const double s = std::max({1.0, double(width) / max_side, double(height) / max_side});
  const int64_t out_width = std::max<int64_t>(1, int64_t(std::floor(double(width) / s)));
  const int64_t out_height = std::max<int64_t>(1, int64_t(std::floor(double(height) / s)));
  std::vector<int> levels;
  for (int64_t y = 0; y < out_height; ++y) {
    for (int64_t x = 0; x < out_width; ++x) {
      // Each output pixel copies one source pixel instead of averaging: at a factor of 2.25,
      // column 3 reads source column 6. The minimum keeps the index inside the image.
      int64_t row = std::min(height - 1, int64_t(std::floor(double(y) * s)));
      int64_t column = std::min(width - 1, int64_t(std::floor(double(x) * s)));
      double value = physical[size_t(row * width + column)];
      if (!std::isfinite(value)) value = low;
      levels.push_back(int(std::floor(std::clamp((value - low) / (high - low), 0.0, 1.0) * 255)));
    }
  }
  return levels;
}

TEST_F(FitsPreviewTest, GreyLevelsMatchTheReferenceStretch) {
  // 450000 pixels give a sample step of 5; 900 × 500 a scale factor of 2.25.
  const int64_t width = 900, height = 500;
  // Non-finite values fall on every 97th and every 1009th pixel, and some of them land on the
  // sample step of 5. The rest is a ramp across the columns plus repeatable noise below 256, which
  // relies on unsigned multiplication wrapping.
  auto raw = [](int64_t i) -> double {
    if (i % 97 == 0) return kNaN;
    if (i % 1009 == 0) return kInf;
    uint32_t noise = uint32_t(i) * 2654435761u;
    return double(i % 900) + double(noise >> 20) / 16.0;
  };
  RgbImage image =
      render(fits_image(-32, width, height, raw, {{"BSCALE", "2.5"}, {"BZERO", "-100"}}));

  std::vector<double> physical;
  for (int64_t i = 0; i < width * height; ++i) {
    // Mirrors the renderer's input: the value as a 32-bit float, then BSCALE, then BZERO.
    physical.push_back(double(float(raw(i))) * 2.5 - 100);
  }
  ASSERT_EQ(image.width, 400);
  ASSERT_EQ(image.height, 222);
  EXPECT_EQ(grey_levels(image), reference_levels(physical, width, height, 400));
}

TEST_F(FitsPreviewTest, UnrenderableDataFailsWithItsMessage) {
  auto ramp = [](int64_t i) { return double(i); };
  std::string truncated = fits_image(16, 10, 10, ramp);
  // Losing a single byte is enough to count as incomplete.
  truncated.resize(truncated.size() - 1);
  struct Case {
    const char* label;
    std::string bytes;
    const char* message;
  };
  // Cards are 80 bytes long, so after three of them END starts at byte 240. In the overflow case
  // the pixel count alone, 9223372037000250000, exceeds the signed 64-bit maximum, and a wrapped
  // product could pass for a size that fits.
  const Case cases[] = {
      {"truncated data", truncated, "Incomplete FITS image data"},
      {"no END card",
       fits_header_bytes({{"BITPIX", "8"}, {"NAXIS1", "1"}, {"NAXIS2", "1"}})
           .replace(240, 3, "XXX"),
       "Incomplete FITS image data"},
      {"size overflowing 64 bits",
       fits_header_bytes({{"BITPIX", "-64"}, {"NAXIS1", "3037000500"}, {"NAXIS2", "3037000500"}}),
       "Incomplete FITS image data"},
      {"enormous width", fits_header_bytes({{"BITPIX", "8"}, {"NAXIS1", "1E30"}, {"NAXIS2", "2"}}),
       "Incomplete FITS image data"},
      {"BITPIX 12", fits_image(12, 2, 2, ramp), "Unsupported FITS image"},
      {"no BITPIX", fits_header_bytes({{"NAXIS1", "2"}, {"NAXIS2", "2"}}) + std::string(8, '\0'),
       "Unsupported FITS image"},
      {"zero width", fits_image(8, 0, 2, ramp), "Unsupported FITS image"},
      {"negative height", fits_header_bytes({{"BITPIX", "8"}, {"NAXIS1", "2"}, {"NAXIS2", "-2"}}),
       "Unsupported FITS image"},
      {"only NaN", fits_image(-64, 3, 3, [](int64_t) { return kNaN; }),
       "No finite FITS image values"},
  };
  for (const Case& c : cases) {
    try {
      render(c.bytes);
      // Reached only when nothing was thrown. It records the failure and lets the remaining cases
      // run, while an exception of another type escapes the loop and fails the test.
      ADD_FAILURE() << c.label << ": no failure";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message) << c.label;
    }
  }
}

TEST_F(FitsPreviewTest, MissingFileFailsWithSystemError) {
  // A file that cannot be opened has a different exception type from unusable content, so callers
  // can tell the two apart.
  EXPECT_THROW(fits_preview_image(dir / "gone.fits", 400), std::system_error);
}

}  // namespace
}  // namespace kessalo
