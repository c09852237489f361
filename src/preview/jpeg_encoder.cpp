// encode_jpeg (image_library.h) through libjpeg: a baseline JFIF file of
// quality 80 with optimised Huffman tables and no other metadata. A failure
// jumps back into compress(), whose caller owns everything with a
// destructor.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "preview/image_library.h"
#include "preview/jpeg_errors.h"

namespace kessalo {

namespace {

constexpr int kJpegQuality = 80;

struct Compression {
  JpegErrors errors;
  jpeg_compress_struct info{};  // zeroed: destroying it before creation is a no-op
  unsigned char* buffer = nullptr;  // libjpeg's, freed with free()
  unsigned long size = 0;
};

bool compress(const RgbImage& image, Compression& state) {
  jpeg_compress_struct& info = state.info;
  if (setjmp(state.errors.jump)) return false;

  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &state.buffer, &state.size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kJpegQuality, /*force_baseline=*/TRUE);
  info.optimize_coding = TRUE;
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(image.width) * 3;
  while (info.next_scanline < info.image_height) {
    // libjpeg's interface takes rows as writable; it only reads them.
    JSAMPROW row = const_cast<JSAMPLE*>(image.pixels.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

std::string encode_jpeg(const RgbImage& image) {
  Compression state;
  state.info.err = use_jpeg_errors(state.errors);
  struct Release {
    Compression* state;
    ~Release() {
      jpeg_destroy_compress(&state->info);
      std::free(state->buffer);
    }
  } release{&state};
  if (!compress(image, state)) {
    throw std::runtime_error(fmt::format("encode JPEG preview: {}", state.errors.message));
  }
  return std::string(reinterpret_cast<const char*>(state.buffer), state.size);
}

}  // namespace kessalo
