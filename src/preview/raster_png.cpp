// PNG through libpng, row by row. libpng reports a failure by a longjmp back
// into decode(), whose caller owns everything with a destructor, so the jump
// skips none and leaves nothing in a register that it still needs.
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>

#include "preview/raster_readers.h"

namespace kessalo {

namespace {

void on_error(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

// Warnings (an unknown chunk, a bad checksum in an ancillary one) leave an
// image that can still be shown.
void on_warning(png_structp, png_const_charp) {}

void read_from_file(png_structp png, png_bytep data, size_t length) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, file) != length) {
    png_error(png, std::ferror(file) ? "read error" : "the file ends inside the image");
  }
}

class ReadStruct {
 public:
  explicit ReadStruct(std::string* failure)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, on_error, on_warning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {
    if (!info_) throw std::runtime_error("libpng could not start");
  }
  ~ReadStruct() { png_destroy_read_struct(&png_, &info_, nullptr); }
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

// Which pixels of the image one pass of the file holds.
struct Pass {
  int64_t first_column, first_row, column_step, row_step;
};
// The seven passes of Adam7 interlacing, in file order.
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kSinglePass[] = {{0, 0, 1, 1}};

// How many of `size` pixels a pass holds along one side; libpng leaves out
// passes that hold none, in either direction.
int64_t pass_count(int64_t size, int64_t first, int64_t step) {
  return size > first ? (size - first + step - 1) / step : 0;
}

// What decoding needs beyond libpng's own state, owned outside the jump.
struct Decoding {
  std::string failure;
  std::optional<AreaReduction> reduction;
  std::vector<uint8_t> row;
};

// False when libpng failed; its message is then in `state.failure`.
bool decode(png_structp png, png_infop info, std::FILE* file, int max_side, Decoding& state) {
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_read_fn(png, file, read_from_file);
  // The size is judged by check_raster_size alone, up to PNG's own limit.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  check_raster_size(width, height);

  // Palette and low-depth grey to 8-bit channels, 16 bits scaled to 8,
  // alpha dropped, grey copied into three channels.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  if (png_get_channels(png, info) != 3 || png_get_bit_depth(png, info) != 8) {
    png_error(png, "unexpected pixel layout after conversion");
  }

  state.reduction.emplace(width, height, reduced_size(width, height, max_side));
  state.row.resize(size_t{width} * 3);
  // Without libpng's interlace handling an interlaced image arrives as its
  // seven passes, each a smaller image of every n-th pixel, which the
  // reduction takes as they come; a plain image is a single pass.
  const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
  const std::span<const Pass> passes =
      interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kSinglePass);
  for (const Pass& pass : passes) {
    const int64_t columns = pass_count(width, pass.first_column, pass.column_step);
    const int64_t rows = columns == 0 ? 0 : pass_count(height, pass.first_row, pass.row_step);
    for (int64_t r = 0; r < rows; ++r) {
      png_read_row(png, state.row.data(), nullptr);
      state.reduction->add(pass.first_row + r * pass.row_step, state.row.data(), columns,
                           pass.first_column, pass.column_step);
    }
  }
  return true;
}

}  // namespace

RgbImage read_png_reduced(std::FILE* file, int max_side) {
  Decoding state;
  const ReadStruct read(&state.failure);
  if (!decode(read.png(), read.info(), file, max_side, state)) {
    throw std::runtime_error(state.failure);
  }
  return state.reduction->result();
}

}  // namespace kessalo
