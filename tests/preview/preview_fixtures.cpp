// Writes the images whose previews the Linux and the Windows program must
// make byte for byte alike (scripts/test.sh compares them): every FITS
// pixel format, scaling cards, not-a-number pixels and a cube, XISF images
// stored plainly and compressed by each codec, and PNG, TIFF and JPEG
// images, which both systems decode with the same libraries.
//
// Usage: kessalo_preview_fixtures FOLDER
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "analysis/xisf_test_file.h"
#include "preview/fits_test_file.h"
#include "preview/raster_test_file.h"
#include "preview/xisf_test_codecs.h"
#include "test_support.h"

namespace {

using namespace kessalo::testing;

constexpr int64_t kWidth = 640;
constexpr int64_t kHeight = 427;

// A sky: a gradient with noise and a few bright stars.
double sky(int64_t i) {
  const int64_t x = i % kWidth, y = i / kWidth;
  const uint32_t noise = static_cast<uint32_t>(i) * 2654435761u >> 27;
  double value = 900.0 + 0.5 * double(x) + 0.25 * double(y) + double(noise);
  if ((x * 7919 + y * 104729) % 4001 == 0) value += 20000.0;
  return value;
}

// An XISF image of the sky in `format`, stored as `codec` ("" for plain,
// else "zlib", "lz4" or "zstd", shuffled in items of the sample's size when
// `shuffle`).
std::string xisf_sky(const std::string& format, const std::string& codec, bool shuffle) {
  const std::string plain = xisf_samples(format, kWidth * kHeight, sky);
  XisfImageFile file;
  file.geometry = fmt::format("{}:{}:1", kWidth, kHeight);
  file.sample_format = format;
  if (codec.empty()) {
    file.block = plain;
    return xisf_bytes(file);
  }
  const size_t item = plain.size() / static_cast<size_t>(kWidth * kHeight);
  file.block = compressed(codec, shuffle ? shuffled(plain, item) : plain);
  file.attributes = shuffle ? fmt::format("compression=\"{}+sh:{}:{}\"", codec, plain.size(), item)
                            : fmt::format("compression=\"{}:{}\"", codec, plain.size());
  return xisf_bytes(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kessalo_preview_fixtures FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  write_file(folder / "bitpix8.fits", fits_image(8, kWidth, kHeight, [](int64_t i) {
               return std::fmod(sky(i) / 8, 256);
             }));
  write_file(folder / "bitpix16-bzero.fits",
             fits_image(16, kWidth, kHeight, [](int64_t i) { return sky(i) - 32768; },
                        {{"BZERO", "32768"}, {"BSCALE", "1"}}));
  write_file(folder / "bitpix32-cube.fit",
             fits_image(32, kWidth, kHeight, sky, {{"NAXIS3", "1"}}));
  write_file(folder / "bitpix-32-nan.fits", fits_image(-32, kWidth, kHeight, [nan](int64_t i) {
               return i % 97 == 0 ? nan : sky(i);
             }));
  write_file(folder / "bitpix-64.fits", fits_image(-64, kWidth, kHeight, sky));
  write_file(folder / "plain-uint16.xisf", xisf_sky("UInt16", "", false));
  write_file(folder / "zlib-shuffled-float32.xisf", xisf_sky("Float32", "zlib", true));
  write_file(folder / "lz4-uint32.xisf", xisf_sky("UInt32", "lz4", false));
  write_file(folder / "zstd-shuffled-float64.xisf", xisf_sky("Float64", "zstd", true));
  const RasterPixels colours{1500, 1000, 3, 8, [](int x, int y, int channel) {
                               return (x * (channel + 1) + y * (3 - channel)) % 256;
                             }};
  write_png(folder / "colours.png", colours);
  write_png(folder / "interlaced-grey16.png",
            {900, 700, 1, 16, [](int x, int y, int) { return (x * 70 + y * 30) % 65536; }}, true);
  write_tiff(folder / "colours-deflate.tif", colours, {.rows_per_strip = 16, .deflate = true});
  write_jpeg(folder / "colours.jpg", colours);
  return 0;
}
