// TIFF through libtiff's RGBA reader, which turns every photometric
// interpretation, bit depth and layout libtiff knows into 8-bit RGBA. It is
// asked for one band of rows at a time (a strip's or tile's height, so
// that nothing is decoded twice), and the first image of the file is shown.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <tiffio.h>

#include "platform/platform.h"
#include "preview/raster_readers.h"

namespace kessalo {

namespace {

// No single buffer libtiff allocates for one image may exceed this, nor may
// one band of decoded rows: a small file declaring huge strips is refused.
constexpr tmsize_t kMaxAllocation = 256 * 1024 * 1024;

// --- The file as libtiff reads it --------------------------------------------

std::FILE* file_of(thandle_t handle) { return static_cast<std::FILE*>(handle); }

tmsize_t read_proc(thandle_t handle, void* data, tmsize_t size) {
  return static_cast<tmsize_t>(std::fread(data, 1, static_cast<size_t>(size), file_of(handle)));
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  std::FILE* file = file_of(handle);
  const auto from = whence == SEEK_CUR   ? platform::SeekFrom::current
                    : whence == SEEK_END ? platform::SeekFrom::end
                                         : platform::SeekFrom::start;
  if (!platform::seek_file(file, static_cast<int64_t>(offset), from)) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(platform::file_position(file));
}

// The file belongs to the caller, who closes it.
int close_proc(thandle_t) { return 0; }

toff_t size_proc(thandle_t handle) {
  std::FILE* file = file_of(handle);
  const int64_t here = platform::file_position(file);
  if (here < 0 || !platform::seek_file(file, 0, platform::SeekFrom::end)) return 0;
  const int64_t size = platform::file_position(file);
  platform::seek_file(file, here);
  return size < 0 ? 0 : static_cast<toff_t>(size);
}

int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

// --- Messages ----------------------------------------------------------------

// libtiff's first error of this file; warnings leave an image that can still
// be shown.
int keep_first_error(TIFF*, void* user_data, const char* module, const char* format,
                     va_list arguments) {
  auto& message = *static_cast<std::string*>(user_data);
  if (!message.empty()) return 1;
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  message = module && *module ? fmt::format("{}: {}", module, text) : std::string(text);
  return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct RgbaEnd {
  void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// --- Orientation -------------------------------------------------------------

// Whether the stored rows run from the bottom of the picture up. libtiff's
// RGBA reader mirrors columns itself but delivers a band's rows bottom up in
// that case, and the band's place counts from the stored first row.
bool bottom_up(uint16_t orientation) {
  return orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
         orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
}

// Rows of one band: a strip's or tile's height, which libtiff decodes in one
// piece, but within kMaxAllocation for the band's RGBA pixels.
uint32_t band_rows(TIFF* tiff, uint32_t width, uint32_t height) {
  uint32_t rows = 0;
  if (TIFFIsTiled(tiff)) {
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
  }
  const uint64_t most = std::max<uint64_t>(1, uint64_t(kMaxAllocation) / (uint64_t{width} * 4));
  return static_cast<uint32_t>(std::clamp<uint64_t>(rows, 1, std::min<uint64_t>(height, most)));
}

[[noreturn]] void fail(const std::string& message, const char* otherwise) {
  throw std::runtime_error(message.empty() ? otherwise : message);
}

}  // namespace

RgbImage read_tiff_reduced(std::FILE* file, int max_side) {
  std::string message;
  const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_first_error, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, nullptr);
  // "rm": read only, never memory-mapped.
  const std::unique_ptr<TIFF, TiffClose> tiff(
      TIFFClientOpenExt("image", "rm", file, read_proc, write_proc, seek_proc, close_proc,
                        size_proc, map_proc, unmap_proc, options.get()));
  if (!tiff) fail(message, "not a readable TIFF file");

  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  check_raster_size(width, height);

  char refusal[1024] = "";
  TIFFRGBAImage rgba{};
  if (!TIFFRGBAImageBegin(&rgba, tiff.get(), /*stop_on_error=*/1, refusal)) {
    fail(refusal[0] ? std::string(refusal) : message, "unsupported TIFF layout");
  }
  const std::unique_ptr<TIFFRGBAImage, RgbaEnd> end(&rgba);
  rgba.req_orientation = ORIENTATION_TOPLEFT;
  const bool flipped = bottom_up(rgba.orientation);

  AreaReduction reduction(width, height, reduced_size(width, height, max_side));
  const uint32_t band = band_rows(tiff.get(), width, height);
  std::vector<uint32_t> pixels(size_t{width} * band);
  std::vector<uint8_t> rgb(size_t{width} * 3);
  for (uint32_t first = 0; first < height; first += band) {
    const uint32_t rows = std::min(band, height - first);
    rgba.row_offset = static_cast<int>(first);
    rgba.col_offset = 0;
    if (!TIFFRGBAImageGet(&rgba, pixels.data(), width, rows)) {
      fail(message, "the image data cannot be decoded");
    }
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t* packed = pixels.data() + size_t{r} * width;
      for (uint32_t x = 0; x < width; ++x) {
        rgb[size_t{x} * 3] = static_cast<uint8_t>(TIFFGetR(packed[x]));
        rgb[size_t{x} * 3 + 1] = static_cast<uint8_t>(TIFFGetG(packed[x]));
        rgb[size_t{x} * 3 + 2] = static_cast<uint8_t>(TIFFGetB(packed[x]));
      }
      const uint32_t stored = flipped ? first + rows - 1 - r : first + r;
      reduction.add(flipped ? height - 1 - stored : stored, rgb.data(), width);
    }
  }
  return reduction.result();
}

}  // namespace kessalo
