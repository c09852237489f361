// The image library of a build without libvips (KESSALO_WITH_VIPS off),
// such as the Windows cross-build. FITS images could be rendered without
// it, but their previews are JPEG files and the encoder is libvips' too, so
// every preview request fails here, before anything is recorded.
#include "preview/image_library.h"

#include <stdexcept>

namespace kessalo {

namespace {

[[noreturn]] void unavailable() {
  throw std::runtime_error(
      "Image library unavailable: this build of Kessalo was made without libvips "
      "and makes no previews");
}

}  // namespace

void require_image_library() { unavailable(); }

RgbImage raster_preview_image(const std::filesystem::path&, int) { unavailable(); }

std::string encode_jpeg(const RgbImage&) { unavailable(); }

}  // namespace kessalo
