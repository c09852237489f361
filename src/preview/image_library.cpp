#include "preview/image_library.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/platform.h"
#include "preview/raster_readers.h"

namespace kessalo {

namespace {

// The formats by the bytes every file of theirs starts with.
struct RasterFormat {
  std::string_view signature;
  RgbImage (*read)(std::FILE* file, int max_side);
};
constexpr std::array<RasterFormat, 4> kRasterFormats = {{
    {"\x89PNG\r\n\x1a\n", read_png_reduced},
    {"\xff\xd8\xff", read_jpeg_reduced},
    {{"II*\0", 4}, read_tiff_reduced},
    {{"MM\0*", 4}, read_tiff_reduced},
}};

constexpr size_t kLongestSignature = 8;

const RasterFormat* format_of(std::FILE* file) {
  char start[kLongestSignature];
  const size_t got = std::fread(start, 1, sizeof start, file);
  for (const RasterFormat& format : kRasterFormats) {
    if (std::string_view(start, got).starts_with(format.signature)) return &format;
  }
  return nullptr;
}

}  // namespace

void check_raster_size(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) throw std::runtime_error("the image declares no pixels");
  // Each side is below 2^32 in every format read here, so the product fits.
  if (width * height > MAX_RASTER_PIXELS) {
    throw std::runtime_error(
        fmt::format("{} x {} pixels is too large for a preview", width, height));
  }
}

RgbImage raster_preview_image(const std::filesystem::path& path, int max_side) {
  // The image is read through a file this program opened, so that a FIFO or
  // a device behind the name is refused instead of read forever.
  const platform::File file = platform::open_regular_file(path, "open image");
  const std::string text = platform::path_text(path);
  try {
    const RasterFormat* format = format_of(file.get());
    if (!format || !platform::seek_file(file.get(), 0)) {
      throw std::runtime_error("not a PNG, JPEG or TIFF image");
    }
    return format->read(file.get(), max_side);
  } catch (const std::system_error&) {
    throw;
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(fmt::format("read image {}: {}", text, error.what()));
  }
}

}  // namespace kessalo
