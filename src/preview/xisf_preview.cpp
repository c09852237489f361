/*
 * Turns one XISF file into a reduced preview image. The header's text attributes are first parsed
 * into small values: the layout of the plane, the place of the data block and, if there is any,
 * its compression. The block's range is then compared with the real file size before its data is
 * read. From there two paths, one reading from disk and one from a decompressed buffer, meet in
 * plane_preview_image, which sees only a function from a pixel's index to that pixel's bytes.
 */
#include "preview/xisf_preview.h"

// How this works: the header gives the geometry, the sample format and where
// the data block lies. A block stored as it is is read forward in pieces like
// a FITS plane. A compressed block is read and decompressed whole, since
// neither the codecs nor byte shuffling allow reading a part; a shuffled
// block is not unshuffled, each pixel shown or sampled gathers its bytes
// from it instead.

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "analysis/xisf_header.h"
#include "platform/platform.h"
#include "preview/block_codecs.h"
#include "preview/plane_preview.h"

namespace kessalo {

namespace {

// These open the messages built by fail. Callers are promised these beginnings in xisf_preview.h,
// so a changed wording changes the interface.
constexpr std::string_view kUnsupported = "Unsupported XISF image";
constexpr std::string_view kIncomplete = "Incomplete XISF image data";
constexpr std::string_view kDamaged = "Damaged XISF image data";

// Because it does not return, code after a failed check may dereference the optional or iterator
// just tested without an else branch.
[[noreturn]] void fail(std::string_view kind, const std::filesystem::path& path,
                       std::string_view reason) {
  throw std::invalid_argument(fmt::format("{} {}: {}", kind, platform::path_text(path), reason));
}

struct SampleFormatName {
  std::string_view name;
  SampleType type;
};
// Names are compared exactly, including case, and layout_of refuses a format that has no entry
// here.
constexpr std::array<SampleFormatName, 5> kSampleFormats = {{
    {"UInt8", SampleType::UInt8},
    {"UInt16", SampleType::UInt16},
    {"UInt32", SampleType::UInt32},
    {"Float32", SampleType::Float32},
    {"Float64", SampleType::Float64},
}};

// Where a data block can lie, other than attached to the file itself.
struct OtherLocation {
  std::string_view prefix;
  std::string_view refusal;
};
// Compared with the start of the location before it is split, so that these forms get a specific
// reason instead of the general "data location" refusal.
constexpr std::array<OtherLocation, 4> kOtherLocations = {{
    {"inline:", "data written inside the header"},
    {"embedded", "data embedded in the header"},
    {"url(", "distributed XISF, the data lies in another file"},
    {"path(", "distributed XISF, the data lies in another file"},
}};

// The views point into `text`, which must outlive them. Even empty text gives one field, so
// callers may read fields[0] unchecked; "a::b" gives "a", "" and "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  while (true) {
    const size_t end = text.find(separator);
    fields.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return fields;
    text.remove_prefix(end + 1);
  }
}

// A count written as plain decimal digits; nothing for anything else or for
// a number beyond 2^62, which no file holds.
std::optional<int64_t> parse_count(std::string_view text) {
  // Signs, blanks and empty text give nothing, so a count is never negative.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > (int64_t{1} << 62)) return std::nullopt;
  return value;
}

// a × b, or nothing when the product leaves the range of counts.
std::optional<int64_t> times(int64_t a, int64_t b) {
  // Dividing first avoids the overflow that testing the finished product would cause. With a = 8
  // and b = 2^60 the quotient is 4, so the product is refused. Both factors must not be negative.
  if (b != 0 && a > (int64_t{1} << 62) / b) return std::nullopt;
  return a * b;
}

struct Block {
  int64_t position = 0;
  int64_t size = 0;
};

// The sizes are as the header declares them; decompressed_block compares uncompressed_size with
// the geometry before relying on it.
struct Compression {
  BlockCodec codec = BlockCodec::Zlib;
  int64_t uncompressed_size = 0;
  int64_t shuffle_item_size = 0;  // 0: not shuffled
};

// The plane to show and the byte count of the whole image block.
struct Layout {
  PlaneFormat plane;
  int64_t block_bytes = 0;
};

Layout layout_of(const std::filesystem::path& path, const XisfImage& image) {
  const std::vector<std::string_view> fields = split(image.geometry, ':');
  std::vector<int64_t> counts;
  for (std::string_view field : fields) {
    std::optional<int64_t> count = parse_count(field);
    // Stopping at the first bad or zero count leaves `counts` shorter than `fields`, which the
    // test below refuses: "100:0:3" gives one count for three fields.
    if (!count || *count == 0) break;
    counts.push_back(*count);
  }
  if (fields.size() < 3 || counts.size() != fields.size()) {
    fail(kUnsupported, path,
         fmt::format("geometry '{}' is not width:height:channels", image.geometry));
  }
  const auto format = std::find_if(kSampleFormats.begin(), kSampleFormats.end(),
                                   [&](const auto& f) { return f.name == image.sample_format; });
  if (format == kSampleFormats.end()) {
    fail(kUnsupported, path, fmt::format("sample format '{}'", image.sample_format));
  }
  if (image.byte_order != "" && image.byte_order != "little" && image.byte_order != "big") {
    fail(kUnsupported, path, fmt::format("byte order '{}'", image.byte_order));
  }
  // A missing pixel storage attribute means planar, just as a missing byte order means
  // little-endian.
  const bool interleaved = image.pixel_storage == "Normal";
  if (!interleaved && image.pixel_storage != "" && image.pixel_storage != "Planar") {
    fail(kUnsupported, path, fmt::format("pixel storage '{}'", image.pixel_storage));
  }

  Layout layout;
  // Geometries of more than three fields pass too. In "100:80:5:3" the plane is 100 by 80, the
  // last field is the channel count, and the 5 only enlarges the block.
  layout.plane.width = counts[0];
  layout.plane.height = counts[1];
  layout.plane.type = format->type;
  layout.plane.big_endian = image.byte_order == "big";
  const int64_t channels = counts.back();
  const int64_t size = sample_size(format->type);
  layout.plane.pixel_stride = interleaved ? channels * size : size;
  std::optional<int64_t> bytes = size;
  // Once one product is refused the result stays empty through the remaining counts. For UInt16
  // and "100:80:3" it runs 2, 200, 16000, 48000.
  for (int64_t count : counts) bytes = bytes ? times(*bytes, count) : std::nullopt;
  if (!bytes) {
    fail(kIncomplete, path, fmt::format("geometry '{}' needs more bytes than any file holds",
                                        image.geometry));
  }
  layout.block_bytes = *bytes;
  return layout;
}

Block block_of(const std::filesystem::path& path, std::string_view location) {
  for (const OtherLocation& other : kOtherLocations) {
    if (location.starts_with(other.prefix)) {
      fail(kUnsupported, path, fmt::format("{} (location '{}')", other.refusal, location));
    }
  }
  const std::vector<std::string_view> fields = split(location, ':');
  // Both numbers stay empty unless there are exactly three fields, as in "attachment:4096:48000",
  // so the single test below also catches a wrong field count.
  std::optional<int64_t> position = fields.size() == 3 ? parse_count(fields[1]) : std::nullopt;
  std::optional<int64_t> size = fields.size() == 3 ? parse_count(fields[2]) : std::nullopt;
  if (fields[0] != "attachment" || !position || !size) {
    fail(kUnsupported, path, fmt::format("data location '{}'", location));
  }
  return {*position, *size};
}

std::optional<Compression> compression_of(const std::filesystem::path& path,
                                          const XisfImage& image) {
  // Nothing returned means the block is stored as it is, which selects the path that reads
  // straight from the file.
  if (image.compression.empty()) return std::nullopt;
  if (!image.subblocks.empty()) fail(kUnsupported, path, "compressed sub-blocks");
  const std::vector<std::string_view> fields = split(image.compression, ':');
  std::string_view codec_name = fields[0];
  const bool shuffled = codec_name.ends_with("+sh");
  if (shuffled) codec_name.remove_suffix(3);
  const std::optional<BlockCodec> codec = block_codec_named(codec_name);
  if (!codec) {
    fail(kUnsupported, path,
         fmt::format("compression codec '{}' (zlib, lz4, lz4hc and zstd are read)", fields[0]));
  }
  Compression compression{*codec};
  // "zlib+sh:48000:2" gives the codec zlib, 48000 bytes and items of 2 bytes. A missing third
  // field counts as 0, which is accepted only without "+sh", since shuffling cannot be undone
  // without an item size.
  std::optional<int64_t> size = fields.size() >= 2 ? parse_count(fields[1]) : std::nullopt;
  std::optional<int64_t> item_size =
      fields.size() == 3 ? parse_count(fields[2]) : std::optional<int64_t>(0);
  if (!size || !item_size || fields.size() > 3 || (shuffled && *item_size == 0)) {
    fail(kUnsupported, path, fmt::format("compression '{}'", image.compression));
  }
  compression.uncompressed_size = *size;
  // An item size given without "+sh" must still be a valid count, but is then dropped.
  compression.shuffle_item_size = shuffled ? *item_size : 0;
  return compression;
}

// The bytes of the block, read whole.
std::string read_block(const std::filesystem::path& path, const Block& block) {
  const platform::File in = platform::open_regular_file(path, "open XISF file");
  std::string bytes(static_cast<size_t>(block.size), '\0');
  // Cleared so that an older error is not reported as the cause; if the failed read sets none, EIO
  // stands in.
  errno = 0;
  const size_t got = platform::seek_file(in.get(), block.position)
                         ? std::fread(bytes.data(), 1, bytes.size(), in.get())
                         : 0;
  if (std::ferror(in.get())) {
    throw std::system_error(errno ? errno : EIO, std::generic_category(),
                            fmt::format("read XISF file {}", platform::path_text(path)));
  }
  // Also reached when the seek fails without a stream error, or when the file has shrunk since its
  // size was checked.
  if (got < bytes.size()) fail(kIncomplete, path, "the file ended while its data was read");
  return bytes;
}

// The image block decompressed, its sizes checked before either buffer is
// allocated.
std::string decompressed_block(const std::filesystem::path& path, const Layout& layout,
                               const Block& block, const Compression& compression) {
  // Must come before the allocation below: the output buffer is sized from the geometry, and the
  // pixel accessors index it by that same geometry.
  if (compression.uncompressed_size != layout.block_bytes) {
    fail(kDamaged, path,
         fmt::format("the compression attribute declares {} bytes, the geometry needs {}",
                     compression.uncompressed_size, layout.block_bytes));
  }
  // The compressed size is limited separately, because read_block allocates that many bytes as
  // well.
  if (layout.block_bytes > XISF_DECOMPRESSED_LIMIT || block.size > XISF_DECOMPRESSED_LIMIT) {
    fail(kUnsupported, path,
         fmt::format("a compressed image of {} bytes ({} decompressed) exceeds the limit of {} "
                     "bytes",
                     block.size, layout.block_bytes, XISF_DECOMPRESSED_LIMIT));
  }
  // Both buffers exist during decompression, so the peak is up to twice the limit; the compressed
  // bytes are a temporary freed when the next statement ends.
  std::string data(static_cast<size_t>(layout.block_bytes), '\0');
  const std::optional<std::string> failure =
      decompress_block(compression.codec, read_block(path, block), std::span<char>(data));
  if (failure) fail(kDamaged, path, *failure);
  return data;
}

// The bytes of each pixel of a block shuffled in items of `item_size` bytes:
// all first bytes of the items, then all second bytes, and so on, with the
// bytes of a last partial item left in place at the end.
PixelBytes shuffled_pixels(const std::string& data, const PlaneFormat& plane, int64_t item_size) {
  // `data` is captured by reference and must outlive the returned function. Its scratch array
  // holds 8 bytes, enough for a Float64 sample, and is overwritten by the next call, so a caller
  // must use the bytes before asking for another pixel.
  const int64_t items = static_cast<int64_t>(data.size()) / item_size;
  return [&data, stride = plane.pixel_stride, size = sample_size(plane.type), item_size, items,
          scratch = std::array<unsigned char, 8>{}](int64_t index) mutable {
    for (int b = 0; b < size; ++b) {
      const int64_t position = index * stride + b;
      const int64_t item = position / item_size;
      // With 10 bytes in items of 4 there are 2 whole items. Byte 5 is the second byte of item 1
      // and lies at 1 * 2 + 1 = 3; byte 8 belongs to the partial item and stays at 8.
      const int64_t stored =
          item < items ? (position % item_size) * items + item : position;
      scratch[static_cast<size_t>(b)] = static_cast<unsigned char>(data[static_cast<size_t>(stored)]);
    }
    return scratch.data();
  };
}

}  // namespace

RgbImage xisf_preview_image(const std::filesystem::path& path, int max_side) {
  const XisfHeader header = read_xisf_header(path);
  const Layout layout = layout_of(path, header.image);
  const Block block = block_of(path, header.image.location);
  const std::optional<Compression> compression = compression_of(path, header.image);

  std::error_code error;
  const auto file_size = static_cast<int64_t>(std::filesystem::file_size(path, error));
  if (error) {
    throw std::system_error(error, fmt::format("size of XISF file {}", platform::path_text(path)));
  }
  // The position is tested first so that the subtraction cannot go negative, and subtracting
  // avoids adding two large counts. In a file of 1000 bytes, a block of 200 at 900 is refused
  // because only 100 remain.
  if (block.position > file_size || block.size > file_size - block.position) {
    fail(kIncomplete, path,
         fmt::format("the data block of {} bytes at byte {} runs beyond the end of the file "
                     "({} bytes)",
                     block.size, block.position, file_size));
  }

  if (!compression) {
    // A block larger than the geometry needs is accepted here, whereas a compressed one must match
    // exactly.
    if (block.size < layout.block_bytes) {
      fail(kIncomplete, path,
           fmt::format("the data block holds {} bytes, the geometry needs {}", block.size,
                       layout.block_bytes));
    }
    PlaneFileReader reader(path, layout.plane, block.position, "XISF");
    return plane_preview_image(
        layout.plane, [&](int64_t index) { return reader.pixel(index); }, max_side, "XISF");
  }

  const std::string data = decompressed_block(path, layout, block, *compression);
  // Neither accessor adds a channel offset, so the first channel is shown. Items of one byte are
  // unchanged by shuffling and take the plain path, as does size 0, which would otherwise be a
  // divisor.
  const PixelBytes pixels =
      compression->shuffle_item_size > 1
          ? shuffled_pixels(data, layout.plane, compression->shuffle_item_size)
          : PixelBytes([&](int64_t index) {
              return reinterpret_cast<const unsigned char*>(data.data()) +
                     index * layout.plane.pixel_stride;
            });
  // `data` has to stay alive until this call returns, since both accessors refer to it rather than
  // hold a copy.
  return plane_preview_image(layout.plane, pixels, max_side, "XISF");
}

}  // namespace kessalo
