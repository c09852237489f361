// Bytes as lower-case hexadecimal text, for the digests of both platform
// implementations.
#pragma once

#include <cstddef>
#include <string>

namespace kessalo::platform {

inline std::string hex_text(const unsigned char* bytes, size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (size_t i = 0; i < length; ++i) {
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 0xf];
  }
  return hex;
}

}  // namespace kessalo::platform
