// The check the preview fuzz targets share: the first byte picks the
// largest side, the rest is the image file; a preview either fails with a
// reason or fits that side with three bytes per pixel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "fuzz_support.h"
#include "preview/rgb_image.h"

namespace kessalo::fuzz {

using PreviewReader = RgbImage (*)(const std::filesystem::path&, int);

inline int preview_one_input(const uint8_t* data, size_t size, std::string_view file_name,
                             PreviewReader read_preview) {
  if (size == 0) return 0;
  const int max_side = data[0] + 1;
  const std::filesystem::path file = scratch_folder() / file_name;
  write_bytes(file, bytes_of(data + 1, size - 1));
  try {
    const RgbImage image = read_preview(file, max_side);
    require(image.width >= 1 && image.height >= 1 && image.width <= max_side &&
                image.height <= max_side,
            "the preview fits the largest side");
    require(image.pixels.size() == static_cast<size_t>(image.width) * image.height * 3,
            "the preview holds three bytes per pixel");
  } catch (const std::invalid_argument&) {
  } catch (const std::system_error&) {
  }
  return 0;
}

}  // namespace kessalo::fuzz
