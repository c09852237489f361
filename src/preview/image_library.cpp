#include "preview/image_library.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <vips/vips8>

#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr int kJpegQuality = 80;

// The library's message as one line (it writes one line per failed step) and
// its error buffer cleared, since libvips keeps appending to it otherwise.
std::string library_message(const vips::VError& error) {
  std::string message;
  std::string_view rest = error.what();
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty()) message += message.empty() ? std::string(line) : fmt::format("; {}", line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  vips_error_clear();
  return message;
}

// libvips reports some failures only as warnings of its log domain and
// leaves its error buffer empty: a PNG whose header claims 2e9 × 2e9 pixels
// fails with "Image width exceeds user limit in IHDR" on standard error and
// no message at all. The warnings are collected while an image is read, each
// once, to give such a failure its reason.
class WarningCollector {
 public:
  WarningCollector() : handler_(g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, collect, &lines_)) {}
  ~WarningCollector() { g_log_remove_handler("VIPS", handler_); }
  WarningCollector(const WarningCollector&) = delete;
  WarningCollector& operator=(const WarningCollector&) = delete;

  std::string text() const {
    std::string joined;
    for (const std::string& line : lines_) joined += joined.empty() ? line : "; " + line;
    return joined;
  }

 private:
  static void collect(const gchar*, GLogLevelFlags, const gchar* message, gpointer lines) {
    auto& collected = *static_cast<std::vector<std::string>*>(lines);
    if (std::find(collected.begin(), collected.end(), message) == collected.end()) {
      collected.emplace_back(message);
    }
  }

  std::vector<std::string> lines_;
  guint handler_;
};

RgbImage copy_pixels(const vips::VImage& image) {
  size_t size = 0;
  void* memory = image.write_to_memory(&size);
  RgbImage result;
  result.width = image.width();
  result.height = image.height();
  const auto* bytes = static_cast<const uint8_t*>(memory);
  result.pixels.assign(bytes, bytes + size);
  g_free(memory);
  return result;
}

}  // namespace

void require_image_library() {
  static const bool started = [] {
    if (vips_init("kessalo") != 0) return false;
    // Every image is decoded once per request, so libvips' cache of finished
    // operations would only hold memory, and would keep serving an image
    // file that has since been replaced.
    vips_cache_set_max(0);
    return true;
  }();
  if (!started) {
    throw std::runtime_error(fmt::format("Image library unavailable: {}", vips_error_buffer()));
  }
}

RgbImage raster_preview_image(const std::filesystem::path& path, int max_side) {
  // The image is read through a file this program opened, so that a FIFO or
  // a device behind the name is refused instead of read forever.
  const platform::File file = platform::open_regular_file(path, "open image");
  const std::string text = platform::path_text(path);
  const WarningCollector warnings;
  try {
    const vips::VSource source = vips::VSource::new_from_descriptor(fileno(file.get()));
    // Opening reads only the header; the size is checked before any pixel is
    // decoded.
    vips::VImage header = vips::VImage::new_from_source(
        source, "", vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    if (int64_t{header.width()} * header.height() > MAX_RASTER_PIXELS) {
      throw std::runtime_error(
          fmt::format("read image {}: {} x {} pixels is too large for a preview", text,
                      header.width(), header.height()));
    }
    // The thumbnail operation shrinks while it decodes, so a large image is
    // never held whole.
    vips::VImage image = vips::VImage::thumbnail_source(
        source, max_side,
        vips::VImage::option()->set("height", max_side)->set("size", VIPS_SIZE_DOWN));
    // Converting to sRGB also scales 16-bit channels down to 8 bits.
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    return copy_pixels(image);
  } catch (const vips::VError& error) {
    std::string reason = library_message(error);
    if (reason.empty()) reason = warnings.text();
    if (reason.empty()) reason = "the image library gave no reason";
    throw std::runtime_error(fmt::format("read image {}: {}", text, reason));
  }
}

std::string encode_jpeg(const RgbImage& image) {
  try {
    vips::VImage source = vips::VImage::new_from_memory(const_cast<uint8_t*>(image.pixels.data()),
                                                        image.pixels.size(), image.width,
                                                        image.height, 3, VIPS_FORMAT_UCHAR);
    VipsBlob* blob = source.jpegsave_buffer(vips::VImage::option()
                                                ->set("Q", kJpegQuality)
                                                ->set("optimize_coding", true)
                                                ->set("interlace", false)
                                                ->set("strip", true));
    size_t length = 0;
    const void* data = vips_area_get_data(VIPS_AREA(blob), &length, nullptr, nullptr, nullptr);
    std::string bytes(static_cast<const char*>(data), length);
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
  } catch (const vips::VError& error) {
    throw std::runtime_error(fmt::format("encode JPEG preview: {}", library_message(error)));
  }
}

}  // namespace kessalo
