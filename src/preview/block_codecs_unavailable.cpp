// The block codecs of a build without libvips (KESSALO_WITH_VIPS off), such
// as the Windows cross-build: it makes no previews (require_image_library
// fails first), so it links no decompressors and knows no codec.
#include "preview/block_codecs.h"

namespace kessalo {

std::optional<BlockCodec> block_codec_named(std::string_view) { return std::nullopt; }

std::optional<std::string> decompress_block(BlockCodec, std::string_view, std::span<char>) {
  return "no decompressor in this build of Kessalo, which was made without libvips";
}

}  // namespace kessalo
