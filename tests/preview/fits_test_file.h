// Builds small FITS files for the preview tests and benchmark: header cards
// padded to whole blocks, followed by big-endian pixel data.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kessalo::testing {

using FitsCards = std::vector<std::pair<std::string, std::string>>;

// The header of `cards` (keyword, value) with an END card, padded to whole
// 2880-byte blocks.
inline std::string fits_header_bytes(const FitsCards& cards) {
  std::string bytes;
  auto add = [&](std::string card) {
    card.resize(80, ' ');
    bytes += card;
  };
  for (const auto& [keyword, value] : cards) {
    std::string card = keyword;
    card.resize(8, ' ');
    add(card + "= " + value);
  }
  add("END");
  bytes.resize((bytes.size() + 2879) / 2880 * 2880, ' ');
  return bytes;
}

// `count` pixels in the BITPIX format `bitpix`, big-endian; pixel i holds the
// raw value value_at(i), converted as a C++ cast would.
inline std::string fits_pixel_bytes(int bitpix, int64_t count,
                                    const std::function<double(int64_t)>& value_at) {
  const int size = std::abs(bitpix) / 8;
  std::string bytes(static_cast<size_t>(count * size), '\0');
  for (int64_t i = 0; i < count; ++i) {
    double value = value_at(i);
    uint64_t raw = 0;
    switch (bitpix) {
      case 8:
        raw = static_cast<uint8_t>(value);
        break;
      case 16:
        raw = static_cast<uint16_t>(static_cast<int16_t>(value));
        break;
      case 32:
        raw = static_cast<uint32_t>(static_cast<int32_t>(value));
        break;
      case -32:
        raw = std::bit_cast<uint32_t>(static_cast<float>(value));
        break;
      default:
        raw = std::bit_cast<uint64_t>(value);
        break;
    }
    for (int b = 0; b < size; ++b) {
      bytes[static_cast<size_t>(i * size + b)] = static_cast<char>(raw >> (8 * (size - 1 - b)));
    }
  }
  return bytes;
}

// A two-dimensional image of `width` × `height` pixels with `extra` cards
// after the size cards.
inline std::string fits_image(int bitpix, int64_t width, int64_t height,
                              const std::function<double(int64_t)>& value_at,
                              const FitsCards& extra = {}) {
  FitsCards cards = {{"SIMPLE", "T"},
                     {"BITPIX", std::to_string(bitpix)},
                     {"NAXIS", "2"},
                     {"NAXIS1", std::to_string(width)},
                     {"NAXIS2", std::to_string(height)}};
  cards.insert(cards.end(), extra.begin(), extra.end());
  return fits_header_bytes(cards) + fits_pixel_bytes(bitpix, width * height, value_at);
}

// Pixel values listed in file order.
inline std::function<double(int64_t)> pixel_list(std::vector<double> values) {
  return [values = std::move(values)](int64_t i) { return values[static_cast<size_t>(i)]; };
}

}  // namespace kessalo::testing
