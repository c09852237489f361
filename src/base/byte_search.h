// Searches for the first byte of a class, sixteen bytes at a time where the
// processor allows. Shared by the escapers and splitters that run over every
// row of every page and spill file.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string_view>

#include "base/simd.h"

namespace kessalo {

// The position of the first byte at or after `pos` for which `is_hit` holds,
// else text.size().
template <typename IsHit>
size_t find_first_bytewise(std::string_view text, size_t pos, IsHit is_hit) {
  for (; pos < text.size() && !is_hit(text[pos]); ++pos) {
  }
  return std::min(pos, text.size());
}

#if KESSALO_SSE2
// find_first_bytewise, sixteen bytes at a time: `block_hits` gives the
// answers of `is_hit` for a block as a bit mask. The rest of a text is read
// as its last sixteen bytes, overlapping what was searched already, so that
// the many short texts of page rows are not walked byte by byte.
template <typename BlockHits, typename IsHit>
size_t find_first_where(std::string_view text, size_t pos, BlockHits block_hits, IsHit is_hit) {
  const char* p = text.data();
  const size_t n = text.size();
  if (n < 16) return find_first_bytewise(text, pos, is_hit);
  auto hits_at = [&](size_t start) {
    return block_hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + start)));
  };
  for (; pos + 16 <= n; pos += 16) {
    if (const unsigned mask = hits_at(pos)) return pos + static_cast<size_t>(std::countr_zero(mask));
  }
  if (pos >= n) return n;
  const size_t start = n - 16;
  const unsigned mask = hits_at(start) >> (pos - start);
  return mask ? pos + static_cast<size_t>(std::countr_zero(mask)) : n;
}
#endif

}  // namespace kessalo
