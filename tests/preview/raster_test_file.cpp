/*
 * Turns a function that yields samples into PNG, TIFF and JPEG files, and turns JPEG bytes back
 * into RGB pixels. The writers fetch pixels through one row builder, which calls the sample
 * function for each channel of each pixel and lays the bytes out as the library expects them. The
 * PNG and JPEG writers send their output to a stdio stream held by a closing pointer, while
 * libtiff opens and closes its own file. Errors that libpng and libjpeg report arrive as
 * std::runtime_error through the callbacks registered before the first image data.
 */
#include "preview/raster_test_file.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "platform/platform.h"

namespace kessalo::testing {

namespace {

// unique_ptr calls a deleter only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_for_writing(const std::filesystem::path& path) {
  File file(std::fopen(platform::path_text(path).c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot write " + platform::path_text(path));
  return file;
}

// Row `y` as the file stores it: samples of 1 byte, or 2 in the given order.
std::vector<uint8_t> stored_row(const RasterPixels& pixels, int y, bool big_endian) {
  // Samples come out pixel by pixel with the channels side by side, which is the order that PNG
  // rows, contiguous TIFF and JPEG scanlines share.
  std::vector<uint8_t> row;
  for (int x = 0; x < pixels.width; ++x) {
    for (int c = 0; c < pixels.channels; ++c) {
      const int value = pixels.value(x, y, c);
      if (pixels.bit_depth == 8) {
        // One byte has no byte order, so big_endian makes no difference at 8 bits.
        row.push_back(static_cast<uint8_t>(value));
      } else if (big_endian) {
        // PNG stores 16-bit samples high byte first: 0x1234 becomes 12 34.
        row.insert(row.end(), {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
      } else {
        // Low byte first, for libtiff, which takes samples in the byte order of the machine:
        // 0x1234 becomes 34 12.
        row.insert(row.end(), {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
      }
    }
  }
  return row;
}

// libpng requires that its error function does not return, and the throw fulfils that.
[[noreturn]] void png_failed(png_structp, png_const_charp message) {
  throw std::runtime_error(std::string("libpng: ") + message);
}

// The stream is the pointer that write_png handed to png_set_write_fn.
void png_to_file(png_structp png, png_bytep data, size_t length) {
  std::fwrite(data, 1, length, static_cast<std::FILE*>(png_get_io_ptr(png)));
}

// Given as an empty function because libpng puts its own flush in place of a null one; fclose
// writes out what stdio still buffers.
void png_flush(png_structp) {}

// libjpeg expects error_exit not to return. The message is formatted into a local buffer first and
// copied into the exception.
void jpeg_failed(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, message);
  throw std::runtime_error(std::string("libjpeg: ") + message);
}

}  // namespace

// Failures throw from the libraries' error callbacks, through their C
// frames: x86-64 code carries unwind tables on every system the tests run
// on, and a failure here is a broken test whatever state it leaves.

RasterPixels flat_pixels(int width, int height, std::vector<int> levels, int bit_depth) {
  // The number of levels decides the layout: {10, 20, 30} makes an RGB image, {10, 20} grey with
  // alpha.
  const int channels = static_cast<int>(levels.size());
  // The lambda keeps its own copy of the levels, since the returned RasterPixels outlives the
  // parameter.
  return {width, height, channels, bit_depth,
          [levels](int, int, int channel) { return levels[static_cast<size_t>(channel)]; }};
}

void write_png(const std::filesystem::path& path, const RasterPixels& pixels, bool interlaced) {
  // Declared first so that the stream stays open until the PNG structures below are finished with.
  const File file = open_for_writing(path);
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, file.get(), png_to_file, png_flush);
  // Indexed by channels - 1, so 3 channels pick PNG_COLOR_TYPE_RGB at index 2; channels must be 1
  // to 4.
  static constexpr int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                         PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width),
               static_cast<png_uint_32>(pixels.height), pixels.bit_depth,
               kColourTypes[pixels.channels - 1],
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // For Adam7 this returns 7, and libpng then takes the full rows in each pass and picks the
  // pixels that belong to it. An image of 10 rows is therefore sent as 70 rows.
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < pixels.height; ++y) {
      std::vector<uint8_t> row = stored_row(pixels, y, /*big_endian=*/true);
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}

void write_tiff(const std::filesystem::path& path, const RasterPixels& pixels, TiffLayout layout) {
  TIFF* tiff = TIFFOpen(platform::path_text(path).c_str(), "w");
  if (!tiff) throw std::runtime_error("cannot write " + platform::path_text(path));
  const auto width = static_cast<uint32_t>(pixels.width);
  const auto height = static_cast<uint32_t>(pixels.height);
  // TIFFSetField is variadic and converts nothing by itself, so the values are cast to the integer
  // type their tag takes.
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(pixels.channels));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(pixels.bit_depth));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               pixels.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  // RGB accounts for three samples and MINISBLACK for one; the sample left over at 4 or 2 channels
  // has to be declared, here as alpha not multiplied into the colours.
  if (pixels.channels == 2 || pixels.channels == 4) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // The tag must agree with stored_y below, or readers would show the image upside down.
  TIFFSetField(tiff, TIFFTAG_ORIENTATION,
               layout.bottom_up ? ORIENTATION_BOTLEFT : ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.deflate ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE);
  // The rows in the order they are stored: from the bottom when bottom up.
  auto stored_y = [&](uint32_t row) {
    // With a height of 3 and bottom_up, stored rows 0, 1, 2 hold image rows 2, 1, 0.
    return static_cast<int>(layout.bottom_up ? height - 1 - row : row);
  };
  if (layout.tiled) {
    // Tiles as large as writers use; libtiff 4.5.0 cannot read uncompressed
    // tiles of a size that is no multiple of 1024 bytes from a file it has
    // not mapped into memory.
    constexpr uint32_t kTile = 64;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
    const size_t pixel_bytes = size_t(pixels.channels) * size_t(pixels.bit_depth / 8);
    // 64 × 64 pixels are 4096, so the tile is a multiple of 1024 bytes for any pixel size; RGB at
    // 16 bits gives 24576.
    std::vector<uint8_t> tile(kTile * kTile * pixel_bytes);
    for (uint32_t ty = 0; ty < height; ty += kTile) {
      for (uint32_t tx = 0; tx < width; tx += kTile) {
        // Tiles at the right and lower edge are filled only in part. Without clearing, the rest
        // would repeat pixels of the tile before: at a width of 100 the second tile has 36 columns
        // of image.
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t r = 0; r < kTile && ty + r < height; ++r) {
          // The row spans the whole image width; the loop below cuts out the columns from tx on.
          const std::vector<uint8_t> row = stored_row(pixels, stored_y(ty + r), false);
          for (uint32_t c = 0; c < kTile && tx + c < width; ++c) {
            std::copy_n(row.begin() + std::ptrdiff_t((tx + c) * pixel_bytes), pixel_bytes,
                        tile.begin() + std::ptrdiff_t((r * kTile + c) * pixel_bytes));
          }
        }
        TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
      }
    }
  } else {
    // Set before the first scanline, because it decides how rows are grouped into strips.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                 layout.rows_per_strip ? layout.rows_per_strip : height);
    for (uint32_t row = 0; row < height; ++row) {
      std::vector<uint8_t> bytes = stored_row(pixels, stored_y(row), /*big_endian=*/false);
      // The index is the position in the file, while the bytes come from the image row that
      // stored_y names.
      TIFFWriteScanline(tiff, bytes.data(), row, 0);
    }
  }
  // Closing writes the remaining strip data and the directory with the tags.
  TIFFClose(tiff);
}

void write_jpeg(const std::filesystem::path& path, const RasterPixels& pixels, bool progressive) {
  const File file = open_for_writing(path);
  jpeg_error_mgr errors;
  jpeg_compress_struct info;
  // The error manager must be in place before jpeg_create_compress, which can itself report an
  // error. jpeg_std_error fills in the defaults, so error_exit is replaced after it.
  info.err = jpeg_std_error(&errors);
  errors.error_exit = jpeg_failed;
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file.get());
  info.image_width = static_cast<JDIMENSION>(pixels.width);
  info.image_height = static_cast<JDIMENSION>(pixels.height);
  info.input_components = pixels.channels;
  info.in_color_space = pixels.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Reads in_color_space, so that is set above; it also resets the parameters, so quality and
  // progression must follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < pixels.height; ++y) {
    std::vector<uint8_t> row = stored_row(pixels, y, true);
    // The library takes an array of row pointers; this is an array of one.
    JSAMPROW rows = row.data();
    jpeg_write_scanlines(&info, &rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
}

RgbImage decode_jpeg(std::string_view bytes, int* components) {
  jpeg_error_mgr errors;
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&errors);
  errors.error_exit = jpeg_failed;
  jpeg_create_decompress(&info);
  // libjpeg reads straight from `bytes` without a copy, so they must stay alive until decoding
  // ends.
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Taken from the header, so a grey file reports 1 although the returned image has three bytes
  // per pixel.
  if (components) *components = info.num_components;
  // jpeg_read_header sets a default output colour space, so this has to come after it and before
  // decompression starts.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  RgbImage image{static_cast<int>(info.output_width), static_cast<int>(info.output_height), {}};
  image.pixels.resize(size_t(image.width) * size_t(image.height) * 3);
  while (info.output_scanline < info.output_height) {
    // The library advances output_scanline with each row read. At a width of 400, row 2 starts at
    // byte 2400.
    JSAMPROW row = image.pixels.data() + size_t(info.output_scanline) * size_t(image.width) * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

}  // namespace kessalo::testing
