#include "preview/block_codecs.h"

#include <array>

#include <fmt/format.h>
#include <lz4.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace kessalo {

namespace {

struct CodecName {
  std::string_view name;
  BlockCodec codec;
};
constexpr std::array<CodecName, 4> kCodecNames = {{
    {"zlib", BlockCodec::Zlib},
    {"lz4", BlockCodec::Lz4},
    {"lz4hc", BlockCodec::Lz4},
    {"zstd", BlockCodec::Zstd},
}};

std::string more_than_declared(size_t declared) {
  return fmt::format("the block holds more than the declared {} bytes", declared);
}

// The outcome once the library has written `produced` bytes without error.
std::optional<std::string> check_size(size_t produced, size_t declared) {
  if (produced == declared) return std::nullopt;
  return fmt::format("the block holds only {} of the declared {} bytes", produced, declared);
}

std::optional<std::string> inflate_zlib(std::string_view compressed, std::span<char> out) {
  // uLong is 32 bits wide on Windows; the caller keeps both sizes below 2 GiB.
  auto produced = static_cast<uLongf>(out.size());
  const int status =
      uncompress(reinterpret_cast<Bytef*>(out.data()), &produced,
                 reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size()));
  // uncompress reports a full output buffer as Z_BUF_ERROR, and input that
  // ends too early as Z_DATA_ERROR.
  if (status == Z_BUF_ERROR) return more_than_declared(out.size());
  if (status != Z_OK) return fmt::format("damaged zlib data ({})", zError(status));
  return check_size(produced, out.size());
}

std::optional<std::string> decompress_lz4(std::string_view compressed, std::span<char> out) {
  const int produced = LZ4_decompress_safe(compressed.data(), out.data(),
                                           static_cast<int>(compressed.size()),
                                           static_cast<int>(out.size()));
  // LZ4 says no more than that the block does not fit the output or is
  // malformed.
  if (produced < 0) {
    return fmt::format("damaged LZ4 data, or more than the declared {} bytes", out.size());
  }
  return check_size(static_cast<size_t>(produced), out.size());
}

std::optional<std::string> decompress_zstd(std::string_view compressed, std::span<char> out) {
  const size_t produced =
      ZSTD_decompress(out.data(), out.size(), compressed.data(), compressed.size());
  if (ZSTD_isError(produced)) {
    if (ZSTD_getErrorCode(produced) == ZSTD_error_dstSize_tooSmall) {
      return more_than_declared(out.size());
    }
    return fmt::format("damaged Zstandard data ({})", ZSTD_getErrorName(produced));
  }
  return check_size(produced, out.size());
}

}  // namespace

std::optional<BlockCodec> block_codec_named(std::string_view name) {
  for (const CodecName& entry : kCodecNames) {
    if (entry.name == name) return entry.codec;
  }
  return std::nullopt;
}

std::optional<std::string> decompress_block(BlockCodec codec, std::string_view compressed,
                                            std::span<char> out) {
  switch (codec) {
    case BlockCodec::Zlib:
      return inflate_zlib(compressed, out);
    case BlockCodec::Lz4:
      return decompress_lz4(compressed, out);
    case BlockCodec::Zstd:
      break;
  }
  return decompress_zstd(compressed, out);
}

}  // namespace kessalo
