// The small 8-bit RGB image that both preview renderers produce and the JPEG
// encoder takes.
#pragma once

#include <cstdint>
#include <vector>

namespace kessalo {

// Rows top to bottom, three bytes (red, green, blue) per pixel;
// `pixels` holds width × height × 3 bytes.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

}  // namespace kessalo
