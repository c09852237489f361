// JPEG through libjpeg, scanline by scanline. libjpeg decodes at 1/8 to 8/8
// of the size by itself, far cheaper than decoding whole; the scale kept is
// the smallest that still leaves at least twice the preview's pixels for
// the reduction to average. A failure jumps back into decode(), whose
// caller owns everything with a destructor.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "preview/jpeg_errors.h"
#include "preview/raster_readers.h"

namespace kessalo {

namespace {

// A progressive image keeps all its coefficients while it is decoded; an
// image declaring more than this is refused instead of filling memory.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

struct Decoding {
  JpegErrors errors;
  jpeg_decompress_struct info{};  // zeroed: destroying it before creation is a no-op
  std::optional<AreaReduction> reduction;
  std::vector<uint8_t> scanline;
  std::vector<uint8_t> rgb;
};

// Eighths of the full size at which to decode so that both sides stay at
// least twice the preview's, or the full size when that is not possible.
unsigned scale_in_eighths(int64_t width, int64_t height, ReducedSize shown) {
  for (unsigned eighths = 1; eighths < 8; ++eighths) {
    if ((width * eighths + 7) / 8 >= 2 * int64_t{shown.width} &&
        (height * eighths + 7) / 8 >= 2 * int64_t{shown.height}) {
      return eighths;
    }
  }
  return 8;
}

// CMYK as Adobe's programs store it (inverted, which an Adobe marker says)
// or as written plainly, to RGB without a colour profile.
void cmyk_to_rgb(const uint8_t* cmyk, uint8_t* rgb, size_t pixels, bool inverted) {
  for (size_t i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned ink = inverted ? cmyk[c] : 255u - cmyk[c];
      rgb[c] = static_cast<uint8_t>((ink * k + 127) / 255);
    }
  }
}

bool decode(std::FILE* file, int max_side, Decoding& state) {
  jpeg_decompress_struct& info = state.info;
  if (setjmp(state.errors.jump)) return false;

  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  info.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_read_header(&info, TRUE);
  const int64_t width = info.image_width;
  const int64_t height = info.image_height;
  check_raster_size(width, height);

  const ReducedSize shown = reduced_size(width, height, max_side);
  info.scale_num = scale_in_eighths(width, height, shown);
  info.scale_denom = 8;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);

  const size_t decoded_width = info.output_width;
  state.reduction.emplace(info.output_width, info.output_height, shown);
  state.scanline.resize(decoded_width * static_cast<size_t>(info.output_components));
  state.rgb.resize(decoded_width * 3);
  while (info.output_scanline < info.output_height) {
    const int64_t y = info.output_scanline;
    JSAMPROW row = state.scanline.data();
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) {
      cmyk_to_rgb(state.scanline.data(), state.rgb.data(), decoded_width,
                  info.saw_Adobe_marker);
      state.reduction->add(y, state.rgb.data(), static_cast<int64_t>(decoded_width));
    } else {
      state.reduction->add(y, state.scanline.data(), static_cast<int64_t>(decoded_width));
    }
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

RgbImage read_jpeg_reduced(std::FILE* file, int max_side) {
  Decoding state;
  state.info.err = use_jpeg_errors(state.errors);
  // Also when check_raster_size throws out of decode().
  struct Destroy {
    jpeg_decompress_struct* info;
    ~Destroy() { jpeg_destroy_decompress(info); }
  } destroy{&state.info};
  if (!decode(file, max_side, state)) throw std::runtime_error(state.errors.message);
  return state.reduction->result();
}

}  // namespace kessalo
