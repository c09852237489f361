/*
 * Drives generate_preview_for_image with small images written into the fixture's dir and checks
 * three results: the JPEG left in the preview folder, the row preview_row reads back for the
 * image's path, and the exception thrown on failure. Renderings by fits_preview_image and
 * xisf_preview_image, flat colours and a picture with one bright quarter serve as references for
 * the pixels. Since a finished preview is reused, tests that make several images give them
 * distinct names or folders. The JPEG test parses the file's segments itself, because decoded
 * pixels would not reveal the quality or the Huffman tables.
 */
#include "preview/preview.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/fits_cache.h"
#include "analysis/xisf_test_file.h"
#include "preview/fits_preview.h"
#include "preview/fits_test_file.h"
#include "preview/image_library.h"
#include "preview/raster_test_file.h"
#include "preview/preview_test_support.h"
#include "preview/xisf_preview.h"
#include "test_support.h"

namespace kessalo {
namespace {

namespace fs = std::filesystem;
using testing::fits_image;
using ::testing::HasSubstr;
using testing::PreviewRow;
using testing::PreviewTest;
using testing::preview_row;
using testing::read_file;
using testing::ScopedTempDir;
using testing::write_file;

// Callers that pass bands expect 3 from it, even where the source image was grey, so a preview
// written as a single-channel JPEG would be noticed.
RgbImage decode(const fs::path& jpeg, int* bands = nullptr) {
  return testing::decode_jpeg(read_file(jpeg), bands);
}

// The mean of each channel over the whole image.
std::array<double, 3> mean_colour(const RgbImage& image) {
  std::array<double, 3> sum{};
  // Pixels are interleaved RGB, so the index modulo 3 is the channel.
  for (size_t i = 0; i < image.pixels.size(); ++i) sum[i % 3] += image.pixels[i];
  // A third of the byte count is the number of pixels; an image without pixels would give
  // not-a-number means.
  for (double& channel : sum) channel /= double(image.pixels.size() / 3);
  return sum;
}

// Works bit by bit without a lookup table, as speed does not matter for a few bytes. PNG readers
// check this sum, so a wrong one could get the file rejected before its declared size is
// considered.
uint32_t crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is mixed in only when the bit shifted out is 1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores integers with the highest byte first: 100000 is 0x000186A0 and becomes 00 01 86 A0.
std::string big_endian32(uint32_t value) {
  return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// The length counts the data alone, while the checksum covers type and data; mixing these up makes
// the chunk unreadable.
std::string png_chunk(std::string_view type, std::string_view data) {
  std::string body = std::string(type) + std::string(data);
  return big_endian32(uint32_t(data.size())) + body + big_endian32(crc32(body));
}

// A PNG that declares 100000 × 100000 RGB pixels in a few dozen bytes.
std::string oversized_png() {
  // The explicit length 5 keeps the zero bytes, at which a plain literal would end. With two
  // 4-byte sizes the header has the 13 bytes that IHDR requires.
  std::string header =
      big_endian32(100000) + big_endian32(100000) + std::string("\x08\x02\0\0\0", 5);
  // The result is 65 bytes long: 8 of signature, then chunks of 25, 20 and 12. Decoded at 3 bytes
  // a pixel, the declared size would take 30 GB, so the refusal has to come from the header.
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) +
         png_chunk("IDAT", std::string("\x78\x9c\x03\0\0\0\0\x01", 8)) + png_chunk("IEND", "");
}

// A ramp for rows of 600 pixels: pixel 601 is column 1 of row 1 and gives 3 + 1 = 4. Other widths
// merely shift the pattern. The largest value used, 2308 in the 640 × 480 image, still fits 16
// signed bits.
double gradient(int64_t i) { return double(i % 600) * 3 + double(i / 600); }

// Makes `folder` the working folder until it goes out of scope.
class ScopedWorkingFolder {
 public:
  // The old folder is stored before the change. If the change throws, the destructor does not run,
  // and nothing needs restoring.
  explicit ScopedWorkingFolder(const fs::path& folder) : old_(fs::current_path()) {
    fs::current_path(folder);
  }
  // The working folder belongs to the whole process, so it must be put back before other tests use
  // relative paths. The old folder must still exist: an exception leaving a destructor ends the
  // program.
  ~ScopedWorkingFolder() { fs::current_path(old_); }
  // A copy would restore the folder a second time, at the end of its own life.
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  fs::path old_;
};

// Covers a first request and a repeated one. The preview folder is given as a relative path, and
// the returned path and the recorded row are expected to stay relative too.
TEST_F(PreviewTest, FitsPreviewIsRenderedOnceThenReusedAsCached) {
  const fs::path image = dir / "M31.fits";
  write_file(image, fits_image(-32, 600, 300, gradient));
  ScopedWorkingFolder working_folder(dir.path());

  const fs::path expected =
      fs::path("previews") / preview_cache_filename((dir / "M31.fits").string());
  EXPECT_EQ(generate_preview_for_image(image, "previews"), expected);
  EXPECT_EQ(preview_row(image), (PreviewRow{"ok", expected.string()}));
  int bands = 0;
  RgbImage written = decode(expected, &bands);
  // Rendering again at 400 gives the pixels before JPEG compression; 600 × 300 shrinks to 400 ×
  // 200. The size checks are ASSERTs because the loop below indexes both images alike.
  RgbImage rendered = fits_preview_image(image, 400);
  EXPECT_EQ(bands, 3);
  ASSERT_EQ(written.width, 400);
  ASSERT_EQ(written.height, 200);
  double difference = 0;
  for (size_t i = 0; i < written.pixels.size(); ++i) {
    difference += std::abs(int(written.pixels[i]) - int(rendered.pixels[i]));
  }
  // The mean difference per channel value, out of 255, leaves room for JPEG loss but not for a
  // shifted or differently stretched picture.
  EXPECT_LT(difference / double(written.pixels.size()), 1.5);

  // The image is not read again, whatever it holds now and however its path
  // is spelled.
  const std::string first_bytes = read_file(expected);
  // With this content a second rendering would fail, so success below proves that the stored
  // preview was used.
  write_file(image, "no longer an image");
  const fs::path other_case = dir / "m31.FITS";
  EXPECT_EQ(generate_preview_for_image(other_case, "previews"), expected);
  // The other spelling gets a row of its own marked cached, while the first row keeps its ok. The
  // preview's file name therefore ignores letter case, but rows are kept per path as spelled.
  EXPECT_EQ(preview_row(other_case), (PreviewRow{"cached", expected.string()}));
  EXPECT_EQ(preview_row(image), (PreviewRow{"ok", expected.string()}));
  EXPECT_EQ(read_file(expected), first_bytes);
}

TEST_F(PreviewTest, XisfImagesAreRenderedByTheProgramInAnyLetterCase) {
  const std::string image_bytes = testing::xisf_bytes(
      {.geometry = "600:300:1",
       .block = testing::xisf_samples("UInt16", 600 * 300, [](int64_t i) { return i % 997; })});
  // Both names get the same bytes, so only the letter case of the extension differs. The stems
  // differ because names equal but for case would share one preview.
  for (const char* name : {"M31.xisf", "M33.XISF"}) {
    const fs::path image = dir / name;
    write_file(image, image_bytes);
    const fs::path preview = generate_preview_for_image(image, dir / "previews");
    EXPECT_EQ(preview_row(image), (PreviewRow{"ok", preview.string()})) << name;
    RgbImage written = decode(preview);
    RgbImage rendered = xisf_preview_image(image, 400);
    ASSERT_EQ(written.width, 400) << name;
    ASSERT_EQ(written.height, 200) << name;
    double difference = 0;
    for (size_t i = 0; i < written.pixels.size(); ++i) {
      difference += std::abs(int(written.pixels[i]) - int(rendered.pixels[i]));
    }
    EXPECT_LT(difference / double(written.pixels.size()), 1.5) << name;
  }
}

// Every format and layout reaches the same colours at the same size: alpha
// dropped (not blended), grey copied into three channels, 16 bits scaled
// to 8, rows put right side up whatever order they are stored in.
TEST_F(PreviewTest, RasterImagesAreShrunkTo8BitRgbWithoutAlpha) {
  using testing::flat_pixels;
  using testing::TiffLayout;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> write;
    int expected_width, expected_height;
    std::array<double, 3> expected_colour;
  };
  // Expected sizes fit the longer side to 400, round the other and do not enlarge: 803 × 601 gives
  // 601 · 400 / 803 = 299.3, so 299, while 300 × 120 stays as it is. The 16-bit sample 32896 is
  // 128 · 257 and becomes 128.
  const Case cases[] = {
      {"alpha.png", [](const fs::path& p) { testing::write_png(p, flat_pixels(800, 200, {200, 40, 10, 100})); },
       400, 100, {200, 40, 10}},
      {"small-grey.png", [](const fs::path& p) { testing::write_png(p, flat_pixels(300, 120, {90})); },
       300, 120, {90, 90, 90}},
      {"grey-alpha16.png",
       [](const fs::path& p) { testing::write_png(p, flat_pixels(500, 500, {32896, 1000}, 16)); },
       400, 400, {128, 128, 128}},
      {"interlaced.png",
       [](const fs::path& p) { testing::write_png(p, flat_pixels(803, 601, {10, 200, 30}), true); },
       400, 299, {10, 200, 30}},
      {"deep.tif", [](const fs::path& p) { testing::write_tiff(p, flat_pixels(600, 900, {65535, 32896, 0}, 16)); },
       267, 400, {255, 128, 0}},
      {"strips.tif",
       [](const fs::path& p) {
         testing::write_tiff(p, flat_pixels(1000, 700, {20, 40, 60}),
                             TiffLayout{.rows_per_strip = 7, .deflate = true});
       },
       400, 280, {20, 40, 60}},
      {"tiles.tif",
       [](const fs::path& p) {
         // TIFF tile sides are multiples of 16 and 450 is not, so the last tiles reach past the
         // picture and their padding must not show.
         testing::write_tiff(p, flat_pixels(450, 450, {70, 80, 90, 255}), TiffLayout{.tiled = true});
       },
       400, 400, {70, 80, 90}},
      {"photo.jpg", [](const fs::path& p) { testing::write_jpeg(p, flat_pixels(6000, 4000, {120, 60, 200})); },
       400, 267, {120, 60, 200}},
      {"progressive-grey.jpeg",
       [](const fs::path& p) { testing::write_jpeg(p, flat_pixels(900, 1200, {77}), true); },
       300, 400, {77, 77, 77}},
      // The format comes from the content, not the name.
      {"misnamed.jpg", [](const fs::path& p) { testing::write_png(p, flat_pixels(40, 30, {1, 2, 3})); },
       40, 30, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    const fs::path image = dir / c.name;
    c.write(image);
    int bands = 0;
    RgbImage preview = decode(generate_preview_for_image(image, dir / "previews"), &bands);
    EXPECT_EQ(bands, 3) << c.name;
    EXPECT_EQ(preview.width, c.expected_width) << c.name;
    EXPECT_EQ(preview.height, c.expected_height) << c.name;
    std::array<double, 3> colour = mean_colour(preview);
    for (size_t channel = 0; channel < 3; ++channel) {
      // The tolerance of 3 levels absorbs JPEG rounding, yet blending the first case's alpha of
      // 100 into a background would miss it by far.
      EXPECT_NEAR(colour[channel], c.expected_colour[channel], 3) << c.name << " " << channel;
    }
    EXPECT_EQ(preview_row(image)->status, "ok") << c.name;
  }
}

// A picture with a bright top-left quarter keeps it there through every
// storage order, interlacing and tiling.
TEST_F(PreviewTest, RasterPreviewsKeepThePictureTheRightWayUp) {
  // Shrinking 640 × 480 to 400 × 300 moves the edges of the bright quarter from 320 and 240 to 200
  // and 150.
  const testing::RasterPixels quarter{
      640, 480, 3, 8, [](int x, int y, int) { return x < 320 && y < 240 ? 250 : 5; }};
  // Strips of 9 rows do not divide 480 evenly, which leaves a last strip of 3 rows, here combined
  // with bottom-up storage.
  const std::function<void(const fs::path&)> writers[] = {
      [&](const fs::path& p) { testing::write_png(p, quarter); },
      [&](const fs::path& p) { testing::write_png(p, quarter, true); },
      [&](const fs::path& p) { testing::write_tiff(p, quarter, {.rows_per_strip = 5}); },
      [&](const fs::path& p) { testing::write_tiff(p, quarter, {.bottom_up = true}); },
      [&](const fs::path& p) { testing::write_tiff(p, quarter, {.rows_per_strip = 9, .bottom_up = true}); },
      [&](const fs::path& p) { testing::write_tiff(p, quarter, {.tiled = true, .bottom_up = true}); },
      [&](const fs::path& p) { testing::write_jpeg(p, quarter); },
  };
  int index = 0;
  for (const auto& write : writers) {
    // A fresh name per writer keeps an earlier preview from being reused. The extension names no
    // format, so the content has to decide.
    const fs::path image = dir / ("quarter-" + std::to_string(index++) + ".img");
    write(image);
    const RgbImage preview = decode(generate_preview_for_image(image, dir / "previews"));
    ASSERT_EQ(preview.width, 400) << image;
    ASSERT_EQ(preview.height, 300) << image;
    // Reads the red channel only, as the three are equal. The fixed row length of 400 relies on
    // the width ASSERT above.
    auto level = [&](int x, int y) { return int(preview.pixels[size_t(y * 400 + x) * 3]); };
    // The four points are the centres of the quarters, far from the blurred edges; a flip or a
    // turn would move the bright one.
    EXPECT_GT(level(100, 75), 230) << image;
    EXPECT_LT(level(300, 75), 25) << image;
    EXPECT_LT(level(100, 225), 25) << image;
    EXPECT_LT(level(300, 225), 25) << image;
  }
}

// Markers and tables of a JPEG file, up to the start of its scan.
struct JpegTables {
  // Frame header markers in file order; the marker's value tells the kind of coding, 0xC0 being
  // baseline.
  std::vector<int> frame_markers;
  std::vector<std::vector<int>> quantisation;  // by table id, in zigzag order
  // One entry per table in file order, holding 16 numbers: how many codes have length 1, 2 and so
  // on up to 16. Table ids and symbols are not kept.
  std::vector<std::vector<int>> dc_code_counts, ac_code_counts;
};

// Walks from segment to segment by their lengths. It expects a start-of-image marker in the first
// two bytes and does not check for it.
JpegTables jpeg_tables(std::string_view bytes) {
  JpegTables tables;
  // at() throws on a file cut short, so the test fails instead of reading past the end. The cast
  // keeps bytes above 127 from turning negative.
  auto byte = [&](size_t i) { return int(static_cast<unsigned char>(bytes.at(i))); };
  size_t at = 2;
  while (byte(at) == 0xFF && byte(at + 1) != 0xDA) {
    const int marker = byte(at + 1);
    // The stored length includes its own two bytes but not the marker. A segment at 20 with length
    // 67 ends at 22 + 67 = 89.
    const size_t end = at + 2 + size_t(byte(at + 2) << 8 | byte(at + 3));
    size_t i = at + 4;
    // Three values in this range are not frame headers: C4 defines Huffman tables, C8 is reserved
    // and CC sets up arithmetic coding.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      tables.frame_markers.push_back(marker);
    } else if (marker == 0xDB) {
      // One segment may hold several tables, so reading goes on until its end. The high half of
      // the first byte selects 16-bit entries, the low half is the table id.
      while (i < end) {
        const bool wide = byte(i) >> 4;
        const size_t id = size_t(byte(i) & 15);
        ++i;
        tables.quantisation.resize(std::max(tables.quantisation.size(), id + 1));
        for (int k = 0; k < 64; ++k, i += wide ? 2 : 1) {
          tables.quantisation[id].push_back(wide ? byte(i) << 8 | byte(i + 1) : byte(i));
        }
      }
    } else if (marker == 0xC4) {
      while (i < end) {
        auto& list = byte(i) >> 4 ? tables.ac_code_counts : tables.dc_code_counts;
        std::vector<int> counts;
        int symbols = 0;
        // Position i is still on the class and id byte, so the counts start at i + 1.
        for (int k = 1; k <= 16; ++k) {
          counts.push_back(byte(i + size_t(k)));
          symbols += counts.back();
        }
        list.push_back(counts);
        // Skips the id byte, the 16 counts and one byte per symbol: a table with 12 symbols takes
        // 29 bytes.
        i += 17 + size_t(symbols);
      }
    }
    at = end;
  }
  return tables;
}

// The example tables of the JPEG standard in natural order, and the zigzag
// order in which files store them.
constexpr int kLuminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Entry k is the natural position, row · 8 + column, of the k-th stored value: the third stored
// value sits at 8, the start of the second row.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A standard table scaled for `quality` the way the reference encoder does,
// in file order.
std::vector<int> scaled_table(const int (&table)[64], int quality) {
  // Quality must lie between 1 and 100, as 0 would divide by zero. Quality 80 gives a scale of 40
  // percent.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  std::vector<int> scaled;
  for (int k = 0; k < 64; ++k) {
    // Adding 50 rounds to the nearest whole number: 16 becomes 690 / 100 = 6 and 99 becomes 40.
    // The lower limit matters at quality 100, where the scale is 0 and a divisor of 0 would be
    // invalid.
    scaled.push_back(std::clamp((table[kZigzag[k]] * scale + 50) / 100, 1, 255));
  }
  return scaled;
}

// Code counts per length of the standard's example Huffman tables.
const std::vector<std::vector<int>> kStandardDcCounts = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}};
const std::vector<std::vector<int>> kStandardAcCounts = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}};

// Takes one image rendered from FITS and one raster image, so that both routes are held to the
// same encoder settings.
TEST_F(PreviewTest, JpegIsBaselineAtQuality80WithOptimisedHuffmanTables) {
  write_file(dir / "frame.fits", fits_image(16, 640, 480, gradient));
  testing::write_png(dir / "frame.png", testing::flat_pixels(640, 480, {30, 160, 220}));
  for (const char* name : {"frame.fits", "frame.png"}) {
    JpegTables tables =
        jpeg_tables(read_file(generate_preview_for_image(dir / name, dir / "previews")));
    EXPECT_EQ(tables.frame_markers, std::vector<int>{0xC0}) << name;
    ASSERT_EQ(tables.quantisation.size(), 2u) << name;
    EXPECT_EQ(tables.quantisation[0], scaled_table(kLuminance, 80)) << name;
    EXPECT_EQ(tables.quantisation[1], scaled_table(kChrominance, 80)) << name;
    EXPECT_FALSE(tables.dc_code_counts.empty()) << name;
    EXPECT_FALSE(tables.ac_code_counts.empty()) << name;
    for (const auto& counts : tables.dc_code_counts) {
      // Tables fitted to the picture are recognised by differing from the standard ones; only the
      // code counts are compared, not the symbols.
      EXPECT_THAT(kStandardDcCounts, ::testing::Not(::testing::Contains(counts))) << name;
    }
    for (const auto& counts : tables.ac_code_counts) {
      EXPECT_THAT(kStandardAcCounts, ::testing::Not(::testing::Contains(counts))) << name;
    }
  }
}

TEST_F(PreviewTest, FailuresAreRecordedByKindAndRethrown) {
  // The pixel data is not padded to a block, so dropping one byte leaves 199 of the 200 that 10 ×
  // 10 pixels of 16 bits need.
  std::string truncated = fits_image(16, 10, 10, gradient);
  truncated.pop_back();
  struct Case {
    const char* label;
    const char* image_name;
    std::optional<std::string> image_bytes;  // none: the image does not exist
    // Returns the folder to request and may first prepare an obstacle in it.
    std::function<fs::path(const fs::path& folder)> preview_folder;
    const char* message;
    const char* status;
  };
  auto plain = [](const fs::path& folder) { return folder / "previews"; };
  const Case cases[] = {
      {"truncated FITS", "a.fits", truncated, plain, "Incomplete FITS image data", "error: fits"},
      {"BITPIX 12", "a.fit", fits_image(12, 2, 2, gradient), plain, "Unsupported FITS image",
       "error: fits"},
      {"vanished FITS", "a.fits", std::nullopt, plain, "open FITS file", "error: io"},
      {"XISF without signature", "a.xisf", "plain text", plain, "Unreadable XISF header",
       "error: xisf"},
      {"XISF with inline data", "a.XISF", testing::xisf_bytes({.location = "inline:base64"}),
       plain, "Unsupported XISF image", "error: xisf"},
      {"vanished XISF", "a.xisf", std::nullopt, plain, "open XISF file", "error: io"},
      {"vanished raster", "a.png", std::nullopt, plain, "open image", "error: io"},
      {"not an image", "a.png", "plain text", plain, "read image", "error: image"},
      {"declared 100000 x 100000", "a.png", oversized_png(), plain, "too large", "error: image"},
      {"preview folder below a file", "a.fits", fits_image(8, 2, 2, gradient),
       [](const fs::path& folder) {
         write_file(folder / "file", "x");
         return folder / "file" / "previews";
       },
       "create preview folder", "error: io"},
      // A folder in which no file can be created, even by the administrator.
      {"target not writable", "a.fits", fits_image(8, 2, 2, gradient),
       [](const fs::path&) { return fs::path("/proc/self"); }, "open for writing", "error: io"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Several cases share an image name, so each gets its own folder; otherwise rows and previews
    // of one case could answer for another.
    const fs::path folder = dir / std::to_string(index++);
    fs::create_directories(folder);
    const fs::path image = folder / c.image_name;
    if (c.image_bytes) write_file(image, *c.image_bytes);
    // Runs before the try block, so that a failed preparation is not mistaken for the expected
    // error.
    const fs::path previews = c.preview_folder(folder);
    try {
      generate_preview_for_image(image, previews);
      ADD_FAILURE() << c.label << ": no failure";
    } catch (const std::exception& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.label;
    }
    EXPECT_EQ(preview_row(image), (PreviewRow{c.status, ""})) << c.label;
    // A failed request leaves no file that a later one would take as done.
    EXPECT_FALSE(fs::exists(previews / preview_cache_filename(image.string()))) << c.label;
  }
}

// Only a file counts as a preview made earlier: a folder under the
// preview's name is no preview, and writing one fails with the reason.
TEST_F(PreviewTest, AFolderUnderThePreviewsNameIsNotCached) {
  const fs::path image = dir / "frame.fits";
  write_file(image, fits_image(8, 2, 2, gradient));
  const fs::path target = dir / "previews" / preview_cache_filename(image.string());
  fs::create_directories(target);
  // The type is checked as well as the row: std::filesystem errors derive from std::system_error,
  // so either may be thrown.
  EXPECT_THROW(generate_preview_for_image(image, dir / "previews"), std::system_error);
  EXPECT_EQ(preview_row(image), (PreviewRow{"error: io", ""}));
  EXPECT_TRUE(fs::is_directory(target));
}

// BITPIX 12 is refused by the program's own renderer; whatever the image
// library makes of the file, that refusal must not be what happened.
TEST_F(PreviewTest, FtsExtensionGoesToTheImageLibrary) {
  const fs::path image = dir / "frame.fts";
  write_file(image, fits_image(12, 2, 2, gradient));
  // Success and other errors are both accepted, since the outcome depends on what the image
  // library supports.
  try {
    generate_preview_for_image(image, dir / "previews");
  } catch (const std::exception& error) {
    EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("Unsupported FITS image")));
  }
  EXPECT_NE(preview_row(image)->status, "error: fits");
}

}  // namespace
}  // namespace kessalo
