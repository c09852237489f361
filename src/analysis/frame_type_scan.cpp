// How the search works: every frame type word starts with one of four
// letter pairs (li, bi, fl, da). Sixteen positions at a time are tested for
// those pairs, with ASCII letters folded to lower case by setting bit 0x20
// (which turns no other byte into a lower-case letter); only where a pair
// stands is the whole word and its boundary checked. Typical log text holds
// about one such pair per line.
#include "analysis/frame_type_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/simd.h"

namespace kessalo {

namespace {

struct FrameTypeWord {
  std::string_view lower;
  std::string_view upper;
};
// Indexed by the first letter; the words start with different letters, so
// at most one can stand at a position.
constexpr std::array<FrameTypeWord, 4> kWords = {{
    {"light", "LIGHT"}, {"bias", "BIAS"}, {"flat", "FLAT"}, {"dark", "DARK"}}};

unsigned char fold(unsigned char c) { return c | 0x20; }

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (fold(c) >= 'a' && fold(c) <= 'z');
}

const FrameTypeWord* word_starting_with(unsigned char folded) {
  switch (folded) {
    case 'l': return &kWords[0];
    case 'b': return &kWords[1];
    case 'f': return &kWords[2];
    case 'd': return &kWords[3];
    default: return nullptr;
  }
}

// The word standing at `pos` with clean boundaries, or nullptr.
const FrameTypeWord* word_at(const unsigned char* p, size_t n, size_t pos) {
  const FrameTypeWord* word = word_starting_with(fold(p[pos]));
  if (!word) return nullptr;
  const size_t len = word->lower.size();
  if (pos + len > n) return nullptr;
  for (size_t k = 0; k < len; ++k) {
    unsigned char c = p[pos + k];
    // Only letters fold; a non-letter that equals a folded letter after
    // setting 0x20 does not exist.
    if (fold(c) != static_cast<unsigned char>(word->lower[k])) return nullptr;
  }
  if (pos > 0 && is_ascii_alnum(p[pos - 1])) return nullptr;
  if (pos + len < n && is_ascii_alnum(p[pos + len])) return nullptr;
  return word;
}

#if KESSALO_SSE2
// Bit k set where a pair starts at block[k]; reads block[0..16].
unsigned pair_mask(const unsigned char* block) {
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i first =
      _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), case_bit);
  const __m128i second =
      _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1)), case_bit);
  auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const __m128i pairs = _mm_or_si128(
      _mm_and_si128(is(second, 'i'), _mm_or_si128(is(first, 'l'), is(first, 'b'))),
      _mm_or_si128(_mm_and_si128(is(first, 'f'), is(second, 'l')),
                   _mm_and_si128(is(first, 'd'), is(second, 'a'))));
  return static_cast<unsigned>(_mm_movemask_epi8(pairs));
}
#else
bool starts_pair(unsigned char a, unsigned char b) {
  a = fold(a);
  b = fold(b);
  return (b == 'i' && (a == 'l' || a == 'b')) || (a == 'f' && b == 'l') ||
         (a == 'd' && b == 'a');
}

unsigned pair_mask(const unsigned char* block) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) {
    if (starts_pair(block[k], block[k + 1])) mask |= 1u << k;
  }
  return mask;
}
#endif

}  // namespace

std::string_view find_frame_type_word(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  constexpr size_t kBlock = 16;
  // A pair test reads one byte past each position, so a block needs
  // kBlock + 1 bytes. A text too short for one block (a source file or
  // member name) is copied into zeroed space: a zero byte folds to a blank,
  // which starts and ends no pair. In a longer text the last block is read
  // ending at the text's end, overlapping the one before.
  if (n == 0) return {};  // also a view without data, which memcpy must not see
  if (n < kBlock + 1) {
    unsigned char padded[kBlock + 1] = {};
    std::memcpy(padded, p, n);
    for (unsigned mask = pair_mask(padded) & ((1u << n) - 1); mask; mask &= mask - 1) {
      const size_t pos = static_cast<size_t>(std::countr_zero(mask));
      if (const FrameTypeWord* word = word_at(p, n, pos)) return word->upper;
    }
    return {};
  }
  for (size_t i = 0; i < n - 1;) {
    const size_t start = std::min(i, n - kBlock - 1);
    // Positions before i were searched by the previous block.
    unsigned mask = pair_mask(p + start) & (0xFFFFu << (i - start));
    for (; mask; mask &= mask - 1) {
      const size_t pos = start + static_cast<size_t>(std::countr_zero(mask));
      if (const FrameTypeWord* word = word_at(p, n, pos)) return word->upper;
    }
    i = start + kBlock;
  }
  return {};
}

}  // namespace kessalo
