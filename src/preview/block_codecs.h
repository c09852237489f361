// Decompressing the data blocks of XISF images with Debian's zlib, LZ4 and
// Zstandard libraries, bounded by the size the header declares.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kessalo {

enum class BlockCodec { Zlib, Lz4, Zstd };

// The codec of a name in an XISF compression attribute: "zlib", "lz4",
// "lz4hc" (the same block format, compressed harder) or "zstd"; nothing for
// any other name.
std::optional<BlockCodec> block_codec_named(std::string_view name);

// Decompresses `compressed` into `out`, whose size is the declared
// uncompressed size; never writes beyond it. Returns nothing when exactly
// that many bytes came out, otherwise the reason: more data than declared,
// fewer bytes than declared, or the library's word on damaged data.
// REQUIRES: both sizes are below 2 GiB (the limit of LZ4's interface).
std::optional<std::string> decompress_block(BlockCodec codec, std::string_view compressed,
                                            std::span<char> out);

}  // namespace kessalo
