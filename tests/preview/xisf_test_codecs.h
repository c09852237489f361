// Compresses and byte-shuffles data blocks for the XISF preview tests, with
// the same Debian libraries the preview decompresses them with.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>
#include <zstd.h>

namespace kessalo::testing {

// `bytes` compressed by the XISF codec `codec` ("zlib", "lz4", "lz4hc",
// "zstd").
inline std::string compressed(std::string_view codec, std::string_view bytes) {
  std::string out;
  if (codec == "zlib") {
    auto size = compressBound(static_cast<uLong>(bytes.size()));
    out.resize(size);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
      throw std::runtime_error("zlib compression failed");
    }
    out.resize(size);
  } else if (codec == "lz4" || codec == "lz4hc") {
    out.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(bytes.size()))));
    const int size =
        codec == "lz4"
            ? LZ4_compress_default(bytes.data(), out.data(), static_cast<int>(bytes.size()),
                                   static_cast<int>(out.size()))
            : LZ4_compress_HC(bytes.data(), out.data(), static_cast<int>(bytes.size()),
                              static_cast<int>(out.size()), LZ4HC_CLEVEL_DEFAULT);
    if (size <= 0) throw std::runtime_error("LZ4 compression failed");
    out.resize(static_cast<size_t>(size));
  } else if (codec == "zstd") {
    out.resize(ZSTD_compressBound(bytes.size()));
    const size_t size = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
    if (ZSTD_isError(size)) throw std::runtime_error("Zstandard compression failed");
    out.resize(size);
  } else {
    throw std::invalid_argument("unknown codec");
  }
  return out;
}

// `bytes` shuffled in items of `item_size` bytes: the first byte of every
// item, then the second byte of every item, and so on; the bytes of a last
// partial item stay at the end.
inline std::string shuffled(std::string_view bytes, size_t item_size) {
  const size_t items = bytes.size() / item_size;
  std::string out(bytes);
  for (size_t i = 0; i < items; ++i) {
    for (size_t k = 0; k < item_size; ++k) out[k * items + i] = bytes[i * item_size + k];
  }
  return out;
}

}  // namespace kessalo::testing
