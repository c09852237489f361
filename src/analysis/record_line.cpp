#include "analysis/record_line.h"

#include <array>
#include <bit>

#include "base/simd.h"

namespace kessalo {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_stamp_char(char c) { return is_digit(c) || c == ':' || c == '.'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Bit k set where block[k] passes `test`; reads block[0, 16).
template <bool (*test)(char)>
unsigned block_mask(const char* block) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) {
    if (test(block[k])) mask |= 1u << k;
  }
  return mask;
}

#if KESSALO_SSE2
__m128i load_block(const char* block) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
}

// Where block[k] lies in [low, high]; both bounds are below 0x7F, so the
// signed comparisons leave bytes above 0x7F out.
__m128i in_range(__m128i block, char low, char high) {
  return _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(static_cast<char>(low - 1))),
                       _mm_cmplt_epi8(block, _mm_set1_epi8(static_cast<char>(high + 1))));
}

template <>
unsigned block_mask<is_stamp_char>(const char* block) {
  const __m128i v = load_block(block);
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(in_range(v, '0', '9'), _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')),
                                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('.'))))));
}

template <>
unsigned block_mask<is_upper>(const char* block) {
  return static_cast<unsigned>(_mm_movemask_epi8(in_range(load_block(block), 'A', 'Z')));
}
#endif

// True when every byte of line[from, to) passes `test`, sixteen bytes at a
// time where the line has them.
template <bool (*test)(char)>
bool all_bytes(std::string_view line, size_t from, size_t to) {
  size_t i = from;
  for (; i < to && i + 16 <= line.size(); i += 16) {
    const unsigned wanted = to - i >= 16 ? 0xFFFFu : (1u << (to - i)) - 1;
    if ((block_mask<test>(line.data() + i) & wanted) != wanted) return false;
  }
  for (; i < to; ++i) {
    if (!test(line[i])) return false;
  }
  return true;
}

constexpr size_t kRecordBars = 5;

// Positions of the first kRecordBars vertical bars at or after `from`;
// returns how many were found. The fields before the message are short, so
// sixteen bytes are looked at per step rather than one call per bar.
size_t find_bars(std::string_view line, size_t from, std::array<size_t, kRecordBars>& bars) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  size_t found = 0;
  size_t i = from;
#if KESSALO_SSE2
  const __m128i bar = _mm_set1_epi8('|');
  for (; i + 16 <= n; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, bar)));
         mask; mask &= mask - 1) {
      bars[found++] = i + static_cast<size_t>(std::countr_zero(mask));
      if (found == kRecordBars) return found;
    }
  }
#endif
  for (; i < n; ++i) {
    if (p[i] != '|') continue;
    bars[found++] = i;
    if (found == kRecordBars) return found;
  }
  return found;
}

}  // namespace

bool parse_record_line(std::string_view line, RecordFields* fields) {
  // Matches exactly what LOG_RECORD_RE (or, for a record without message,
  // LOG_RECORD_WITHOUT_MESSAGE_RE) matches. No field before the message can
  // hold a vertical bar, so the first five bars split the line and only the
  // timestamp and the level need checking. This runs on every line of logs
  // of hundreds of megabytes, where the pattern itself would cost more than
  // the whole rest of the scan; a test holds the two to the same answers.
  const size_t n = line.size();
  const char* p = line.data();
  constexpr size_t kDatePart = 11;  // "dddd-dd-ddT"
  if (n < kDatePart + 1) return false;
  constexpr size_t kDateDigits[] = {0, 1, 2, 3, 5, 6, 8, 9};
  for (size_t i : kDateDigits) {
    if (!is_digit(p[i])) return false;
  }
  if (p[4] != '-' || p[7] != '-' || p[10] != 'T') return false;
  std::array<size_t, kRecordBars> bars;
  const size_t found = find_bars(line, kDatePart, bars);
  if (found < kRecordBars - 1) return false;
  const size_t bar1 = bars[0], bar2 = bars[1], bar3 = bars[2], bar4 = bars[3];
  if (bar1 == kDatePart || bar2 == bar1 + 1) return false;
  if (!all_bytes<is_stamp_char>(line, kDatePart, bar1) ||
      !all_bytes<is_upper>(line, bar1 + 1, bar2)) {
    return false;
  }
  if (found < kRecordBars) {
    // N.I.N.A. ends a record after the source line number when it logs an
    // exception without text of its own.
    if (bar4 + 1 == n) return false;
    for (size_t i = bar4 + 1; i < n; ++i) {
      if (!is_digit(p[i])) return false;
    }
    fields->code_line = line.substr(bar4 + 1);
    fields->message = std::string_view();
  } else {
    const size_t bar5 = bars[4];
    fields->code_line = line.substr(bar4 + 1, bar5 - bar4 - 1);
    fields->message = line.substr(bar5 + 1);
  }
  fields->timestamp = line.substr(0, bar1);
  fields->level = line.substr(bar1 + 1, bar2 - bar1 - 1);
  fields->source = line.substr(bar2 + 1, bar3 - bar2 - 1);
  fields->member = line.substr(bar3 + 1, bar4 - bar3 - 1);
  return true;
}

}  // namespace kessalo
