// The XISF preview renderer on an arbitrary file. The first byte picks the
// largest side (1 to 256). It may refuse the file only with the two failure
// types its header names; a picture it gives must have the size it claims.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "fuzz_support.h"
#include "preview/xisf_preview.h"

using namespace kessalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int max_side = data[0] + 1;
  const std::filesystem::path file = fuzz::scratch_folder() / "image.xisf";
  fuzz::write_bytes(file, fuzz::bytes_of(data + 1, size - 1));
  try {
    const RgbImage image = xisf_preview_image(file, max_side);
    fuzz::require(image.width >= 1 && image.height >= 1 && image.width <= max_side &&
                      image.height <= max_side,
                  "the preview fits the largest side");
    fuzz::require(image.pixels.size() == static_cast<size_t>(image.width) * image.height * 3,
                  "the preview holds three bytes per pixel");
  } catch (const std::invalid_argument&) {
  } catch (const std::system_error&) {
  }
  return 0;
}
