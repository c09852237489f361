/*
 * Checks the XISF preview against the FITS preview of the same values, and checks the messages for
 * files it refuses. A formula gives the value of each pixel; helpers turn the values into a data
 * block, wrap it in an XISF file and render it from a temporary folder. Since the FITS path gets
 * identical numbers, the two previews must match byte for byte. Smaller tests cover shuffled
 * blocks with a partial last item, images without finite values and missing files.
 */
#include "preview/xisf_preview.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/xisf_test_file.h"
#include "preview/fits_preview.h"
#include "preview/fits_test_file.h"
#include "preview/xisf_test_codecs.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::compressed;
using testing::fits_image;
using testing::ScopedTempDir;
using testing::shuffled;
using testing::write_file;
using testing::xisf_bytes;
using testing::xisf_preamble;
using testing::xisf_samples;
using testing::XisfImageFile;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Larger than the limit of 400 passed to the preview, so the tests also go through scaling: 600 ×
// 300 becomes 400 × 200.
constexpr int64_t kWidth = 600;
constexpr int64_t kHeight = 300;
constexpr int64_t kPixels = kWidth * kHeight;

// Noise over a gradient, in [0, 1).
double noise(int64_t i) {
  // The product wraps modulo 2^32, which is defined for unsigned integers. The value depends on i
  // alone, so the XISF file and its FITS reference get the same noise.
  const uint32_t hash = uint32_t(i) * 2654435761u;
  // Averages the position within the row and the top 24 bits of the hash, both in [0, 1). Pixel 0
  // gives 0; pixel 1 gives (0.0017 + 0.6180) / 2, about 0.31.
  return (double(i % kWidth) / double(kWidth) + double(hash >> 8) / double(1 << 24)) / 2;
}

// The stored value of pixel i in `format`: noise scaled to the format's
// range, as the format holds it.
double stored_value(std::string_view format, int64_t i) {
  // Rounded down because the file holds whole numbers. As noise stays below 1, the largest 8-bit
  // value is 254.
  if (format == "UInt8") return std::floor(noise(i) * 255);
  if (format == "UInt16") return std::floor(noise(i) * 65535);
  if (format == "UInt32") return std::floor(noise(i) * 4294967295.0);
  // Passing through float drops the digits a 32-bit sample cannot hold, so the reference gets
  // exactly what the XISF file stores. The values run from -1 to about 2, which also covers
  // negative samples.
  if (format == "Float32") return double(float(noise(i) * 3 - 1));
  // Float64, and any name not matched above.
  return noise(i) * 3 - 1;
}

// Both files live in a folder of the test's own. Each call of render overwrites image.xisf, so one
// test can go through many cases, and the refusal test knows which path to expect in the messages.
class XisfPreviewTest : public ::testing::Test {
 protected:
  RgbImage render(const std::string& bytes) {
    write_file(dir / "image.xisf", bytes);
    return xisf_preview_image(dir / "image.xisf", 400);
  }
  // The preview of a FITS file holding the same values as doubles.
  RgbImage fits_reference(std::string_view format) {
    // 64-bit floats hold the values of all five formats exactly, 32-bit integers included, so a
    // difference between the previews cannot come from the reference's own storage.
    write_file(dir / "reference.fits",
               fits_image(-64, kWidth, kHeight, [&](int64_t i) { return stored_value(format, i); }));
    return fits_preview_image(dir / "reference.fits", 400);
  }
  ScopedTempDir dir;
};

// Channels after the first hold other values, so that showing another
// channel than the first would be seen.
std::string planar_block(std::string_view format, int channels, bool big_endian = false) {
  std::string block;
  // Whole channels follow one another. The later ones run backwards: their pixel 0 holds what
  // pixel 179999 holds in the first channel.
  for (int channel = 0; channel < channels; ++channel) {
    block += xisf_samples(
        format, kPixels,
        [&](int64_t i) { return channel == 0 ? stored_value(format, i) : stored_value(format, kPixels - 1 - i); },
        big_endian);
  }
  return block;
}

// Sample i belongs to channel i % channels of pixel i / channels: with 3 channels, sample 7 is
// channel 1 of pixel 2. Channels after the first hold one constant, so reading the samples as
// planar would change the picture.
std::string interleaved_block(std::string_view format, int channels) {
  return xisf_samples(format, kPixels * channels, [&](int64_t i) {
    return i % channels == 0 ? stored_value(format, i / channels) : stored_value(format, 0);
  });
}

TEST_F(XisfPreviewTest, EveryStorageOfAPlaneLooksLikeTheSameFitsPlane) {
  struct Case {
    const char* label;
    std::string format;
    int channels;
    std::string attributes;
    std::string block;
  };
  // Gives "600:300:", to which each case adds its number of channels.
  const std::string geometry = std::to_string(kWidth) + ":" + std::to_string(kHeight) + ":";
  // Builds a one-channel case. An item_size of 0 means not shuffled; the other cases pass the
  // sample size of their format, 2, 4 or 8.
  auto compressed_case = [&](const char* label, std::string format, std::string codec,
                             size_t item_size) {
    std::string plain = planar_block(format, 1);
    // Shuffling comes before compression, so a reader has to decompress first and then undo the
    // shuffle.
    std::string stored = item_size ? shuffled(plain, item_size) : plain;
    // The size declared is that of the plain block, not of the compressed one. Shuffled UInt16 has
    // 180000 samples of 2 bytes and gives "zlib+sh:360000:2".
    std::string attribute = codec + (item_size ? "+sh" : "") + ":" + std::to_string(plain.size()) +
                            (item_size ? ":" + std::to_string(item_size) : "");
    return Case{label, format, 1, "compression=\"" + attribute + "\"", compressed(codec, stored)};
  };
  // The plain formats come first, then byte order, channel layout and compression, so a failure in
  // a later group can be told from one in reading the samples themselves.
  const Case cases[] = {
      {"UInt8", "UInt8", 1, "", planar_block("UInt8", 1)},
      {"UInt16", "UInt16", 1, "", planar_block("UInt16", 1)},
      {"UInt32", "UInt32", 1, "", planar_block("UInt32", 1)},
      {"Float32", "Float32", 1, "", planar_block("Float32", 1)},
      {"Float64", "Float64", 1, "", planar_block("Float64", 1)},
      {"UInt16 big-endian", "UInt16", 1, "byteOrder=\"big\"", planar_block("UInt16", 1, true)},
      {"Float64 big-endian", "Float64", 1, "byteOrder=\"big\"", planar_block("Float64", 1, true)},
      {"RGB planar", "UInt16", 3, "", planar_block("UInt16", 3)},
      {"RGB interleaved", "Float32", 3, "pixelStorage=\"Normal\"", interleaved_block("Float32", 3)},
      compressed_case("zlib", "UInt16", "zlib", 0),
      compressed_case("zlib shuffled", "UInt16", "zlib", 2),
      compressed_case("lz4", "UInt32", "lz4", 0),
      compressed_case("lz4 shuffled", "Float32", "lz4", 4),
      compressed_case("lz4hc shuffled", "UInt16", "lz4hc", 2),
      compressed_case("zstd", "Float64", "zstd", 0),
      compressed_case("zstd shuffled", "Float64", "zstd", 8),
  };
  for (const Case& c : cases) {
    RgbImage preview = render(xisf_bytes({.geometry = geometry + std::to_string(c.channels),
                                          .sample_format = c.format,
                                          .attributes = c.attributes,
                                          .block = c.block}));
    // The reference depends on the sample format alone; byte order, channels and compression must
    // leave no trace in the preview.
    RgbImage reference = fits_reference(c.format);
    // A wrong size ends the test here, before two images of different shape are compared pixel by
    // pixel.
    ASSERT_EQ(preview.width, 400) << c.label;
    ASSERT_EQ(preview.height, 200) << c.label;
    EXPECT_EQ(preview.pixels, reference.pixels) << c.label;
  }
}

// Shuffling works on items of any size: the bytes of a last partial item
// stay where they are.
TEST_F(XisfPreviewTest, ShuffledItemsNeedNotDivideTheBlock) {
  // Nine samples, 0 to 160 in steps of 20. In items of 2 they are stored as 0, 40, 80, 120, 20,
  // 60, 100, 140 and the left-over 160.
  const std::string plain = xisf_samples("UInt8", 9, [](int64_t i) { return i * 20; });
  // Items of 2 and 4 leave one byte over. A single item of 9 and an item of 16, larger than the
  // block, both leave the bytes as they were.
  for (size_t item_size : {size_t{2}, size_t{4}, size_t{9}, size_t{16}}) {
    std::string attribute = "zstd+sh:9:" + std::to_string(item_size);
    RgbImage preview = render(xisf_bytes({.geometry = "3:3:1",
                                          .sample_format = "UInt8",
                                          .attributes = "compression=\"" + attribute + "\"",
                                          .block = compressed("zstd", shuffled(plain, item_size))}));
    std::vector<int> levels;
    // Takes the first of the three bytes of each pixel.
    for (size_t i = 0; i < preview.pixels.size(); i += 3) levels.push_back(preview.pixels[i]);
    // The values 0 to 160 are stretched to 0 to 255 and cut to whole numbers: 20 × 255 / 160 is
    // 31.875 and gives 31. The image is smaller than 400 and keeps its nine pixels; a wrong
    // unshuffling of items of 2 or 4 would break the rising order.
    EXPECT_EQ(levels, (std::vector<int>{0, 31, 63, 95, 127, 159, 191, 223, 255})) << item_size;
  }
}

// Every refusal names the path and gives its reason; sizes from the header
// are checked before anything is allocated for them.
TEST_F(XisfPreviewTest, LayoutsItCannotShowAreRefusedWithTheReason) {
  // Four samples of 2 bytes, the 8 bytes that the default geometry needs according to the messages
  // below.
  const std::string pixels = xisf_samples("UInt16", 4, [](int64_t i) { return i * 100; });
  // Drops the 16 bytes before the header text, so that the case with a false header length can put
  // its own preamble in front.
  const std::string xml = xisf_bytes({.block = pixels}).substr(16);
  auto with_attributes = [&](std::string attributes, std::string block) {
    return xisf_bytes({.attributes = std::move(attributes), .block = std::move(block)});
  };
  // The codec that packs the data and the attribute that describes it are separate, so a case can
  // declare something else than it stores: "zlib:6" over 8 bytes of pixels.
  auto compressed_as = [&](std::string codec, std::string attribute, std::string_view plain) {
    return with_attributes("compression=\"" + attribute + "\"", compressed(codec, plain));
  };
  // `kind` is what the message starts with, before the path; `reason` is a part of the text that
  // has to occur in it.
  struct Case {
    const char* label;
    std::string bytes;
    const char* kind;
    const char* reason;
  };
  // Most cases change one thing in a file that is otherwise consistent, so the reason can be
  // traced to it. The huge geometry needs 100000 × 100000 × 2 = 20000000000 bytes; its compressed
  // twin declares that very size, so the limit is what refuses it rather than a mismatch. The
  // geometry beyond 64 bits multiplies 2^32 three times, which would wrap to 0 in plain 64-bit
  // arithmetic.
  const Case cases[] = {
      // The header itself.
      {"no signature", "SIMPLE  = T", "Unreadable XISF header", "no XISF0100 signature"},
      {"header length beyond the file", xisf_preamble(uint32_t(xml.size() + 100)) + xml,
       "Unreadable XISF header", "runs beyond the end of the file"},
      {"broken XML", xisf_preamble(6) + "<xisf>", "Unreadable XISF header", "malformed XML"},
      // Promises the file does not keep.
      {"block beyond the end of the file",
       xisf_bytes({.block = pixels, .location = "attachment:100000:8"}),
       "Incomplete XISF image data", "runs beyond the end of the file"},
      {"block longer than the file",
       xisf_bytes({.block = pixels, .location = "attachment:16:4611686018427387904"}),
       "Incomplete XISF image data", "runs beyond the end of the file"},
      {"block smaller than the geometry", xisf_bytes({.block = pixels.substr(0, 6)}),
       "Incomplete XISF image data", "holds 6 bytes, the geometry needs 8"},
      {"huge geometry", xisf_bytes({.geometry = "100000:100000:1", .block = pixels}),
       "Incomplete XISF image data", "the geometry needs 20000000000"},
      {"geometry beyond 64 bits",
       xisf_bytes({.geometry = "4294967296:4294967296:4294967296", .block = pixels}),
       "Incomplete XISF image data", "more bytes than any file holds"},
      {"huge compressed geometry",
       xisf_bytes({.geometry = "100000:100000:1",
                   .attributes = "compression=\"zstd:20000000000\"",
                   .block = compressed("zstd", pixels)}),
       "Unsupported XISF image", "exceeds the limit of 1073741824 bytes"},
      {"declared size other than the geometry's", compressed_as("zlib", "zlib:6", pixels),
       "Damaged XISF image data", "declares 6 bytes, the geometry needs 8"},
      // Compressed blocks that do not decompress to the declared size.
      {"zlib: more than declared", compressed_as("zlib", "zlib:8", pixels + "xy"),
       "Damaged XISF image data", "more than the declared 8 bytes"},
      {"zlib: less than declared", compressed_as("zlib", "zlib:8", pixels.substr(0, 6)),
       "Damaged XISF image data", "only 6 of the declared 8 bytes"},
      {"zlib: not zlib data", with_attributes("compression=\"zlib:8\"", "garbage!"),
       "Damaged XISF image data", "damaged zlib data"},
      {"zlib: cut short", with_attributes("compression=\"zlib:8\"",
                                          compressed("zlib", pixels).substr(0, 6)),
       "Damaged XISF image data", "damaged zlib data"},
      {"lz4: more than declared", compressed_as("lz4", "lz4:8", pixels + "xy"),
       "Damaged XISF image data", "more than the declared 8 bytes"},
      {"lz4: less than declared", compressed_as("lz4", "lz4:8", pixels.substr(0, 6)),
       "Damaged XISF image data", "only 6 of the declared 8 bytes"},
      {"zstd: more than declared", compressed_as("zstd", "zstd:8", pixels + "xy"),
       "Damaged XISF image data", "more than the declared 8 bytes"},
      {"zstd: less than declared", compressed_as("zstd", "zstd:8", pixels.substr(0, 6)),
       "Damaged XISF image data", "only 6 of the declared 8 bytes"},
      {"zstd: not zstd data", with_attributes("compression=\"zstd:8\"", "garbage!"),
       "Damaged XISF image data", "damaged Zstandard data"},
      // Layouts not read.
      {"other codec", with_attributes("compression=\"lzma:8\"", pixels), "Unsupported XISF image",
       "compression codec 'lzma'"},
      {"shuffled without item size", compressed_as("zlib", "zlib+sh:8", pixels),
       "Unsupported XISF image", "compression 'zlib+sh:8'"},
      {"compression without size", compressed_as("zlib", "zlib", pixels),
       "Unsupported XISF image", "compression 'zlib'"},
      {"sub-blocks", with_attributes("compression=\"zlib:8\" subblocks=\"10,8\"",
                                     compressed("zlib", pixels)),
       "Unsupported XISF image", "compressed sub-blocks"},
      {"inline data", xisf_bytes({.location = "inline:base64"}), "Unsupported XISF image",
       "data written inside the header (location 'inline:base64')"},
      {"embedded data", xisf_bytes({.location = "embedded"}), "Unsupported XISF image",
       "data embedded in the header"},
      {"distributed XISF", xisf_bytes({.location = "url(file:///x.xisb):0"}),
       "Unsupported XISF image", "distributed XISF"},
      {"no location", xisf_bytes({.location = ""}), "Unsupported XISF image",
       "data location ''"},
      {"UInt64 samples", xisf_bytes({.sample_format = "UInt64", .block = pixels + pixels}),
       "Unsupported XISF image", "sample format 'UInt64'"},
      {"two-number geometry", xisf_bytes({.geometry = "2:2", .block = pixels}),
       "Unsupported XISF image", "geometry '2:2'"},
      {"zero width", xisf_bytes({.geometry = "0:2:1", .block = pixels}), "Unsupported XISF image",
       "geometry '0:2:1'"},
      {"signed size", xisf_bytes({.geometry = "+2:2:1", .block = pixels}),
       "Unsupported XISF image", "geometry '+2:2:1'"},
      {"byte order", with_attributes("byteOrder=\"middle\"", pixels), "Unsupported XISF image",
       "byte order 'middle'"},
      {"pixel storage", with_attributes("pixelStorage=\"Tiled\"", pixels),
       "Unsupported XISF image", "pixel storage 'Tiled'"},
  };
  for (const Case& c : cases) {
    try {
      render(c.bytes);
      // Reached only when render returned an image. An exception of another type leaves the loop
      // and fails the test.
      ADD_FAILURE() << c.label << ": no failure";
    } catch (const std::invalid_argument& error) {
      // The text must begin with the kind, a space, the full path and a colon, so a message with
      // the right reason but without the path fails too.
      EXPECT_THAT(error.what(),
                  StartsWith(std::string(c.kind) + " " + (dir / "image.xisf").string() + ": "))
          << c.label;
      EXPECT_THAT(error.what(), HasSubstr(c.reason)) << c.label;
    }
  }
}

TEST_F(XisfPreviewTest, NoFiniteValueAndMissingFilesFailAsForFits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  try {
    // All four samples are NaN, so there is no smallest or largest value to scale by.
    render(xisf_bytes({.sample_format = "Float32",
                       .block = xisf_samples("Float32", 4, [&](int64_t) { return nan; })}));
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& error) {
    // Compared as a whole: unlike the refusals above, this message carries no path.
    EXPECT_STREQ(error.what(), "No finite XISF image values");
  }
  // Called directly because render would create the file first. A missing file has to be a
  // std::system_error, which a handler for std::invalid_argument does not catch.
  EXPECT_THROW(xisf_preview_image(dir / "gone.xisf", 400), std::system_error);
}

}  // namespace
}  // namespace kessalo
