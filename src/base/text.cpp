#include "base/text.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

#include <utf8proc.h>

#include "base/byte_search.h"
#include "base/simd.h"

namespace kessalo {

namespace {

constexpr std::string_view kCapitalATilde = "\xC3\x83";      // U+00C3
constexpr std::string_view kCapitalACircumflex = "\xC3\x82"; // U+00C2
constexpr std::string_view kSmallACircumflex = "\xC3\xA2";   // U+00E2

constexpr int32_t kReplacementCharacter = 0xFFFD;
constexpr int32_t kCapitalIWithDotAbove = 0x0130;
constexpr int32_t kCombiningDotAbove = 0x0307;
constexpr int32_t kCapitalSigma = 0x03A3;
constexpr int32_t kSmallSigma = 0x03C3;
constexpr int32_t kSmallFinalSigma = 0x03C2;

size_t count_occurrences(std::string_view text, std::string_view needle) {
  size_t count = 0;
  for (size_t pos = text.find(needle); pos != std::string_view::npos;
       pos = text.find(needle, pos + needle.size())) {
    ++count;
  }
  return count;
}

size_t mojibake_marks(std::string_view text) {
  return count_occurrences(text, kCapitalATilde) +
         count_occurrences(text, kCapitalACircumflex);
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct CodePointRange {
  char32_t first;
  char32_t last;
};

bool in_ranges(char32_t c, std::span<const CodePointRange> ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [c](const CodePointRange& range) { return c >= range.first && c <= range.last; });
}

// Windows-1252 bytes 0x80-0x9F, indexed by byte - 0x80: the characters they
// stand for, 0 for the five bytes the code page leaves unassigned. Every
// other byte stands for the code point of its own number.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of `c` in Windows-1252, or -1 when the code page has none (the
// C1 controls U+0080-U+009F included).
int windows_1252_byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kWindows1252High[i] == c) return 0x80 + i;
  }
  return -1;
}

int iso_8859_1_byte(char32_t c) { return c <= 0xFF ? static_cast<int>(c) : -1; }

// The code pages in which doubly encoded text was read, most common first.
using CodePage = int (*)(char32_t);
constexpr CodePage kRepairCodePages[] = {windows_1252_byte, iso_8859_1_byte};

// Default_Ignorable_Code_Point, assigned or not, as inclusive ranges
// (U+00AD, which both code pages have, left out). Invisible format
// characters such as zero-width joiners, variation selectors and tags have
// no byte in a code page and are dropped when text is written in one, as
// converters conventionally do, rather than making the repair fail.
constexpr CodePointRange kDefaultIgnorable[] = {
    {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},
    {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};

// Writes every character of `text` as its single byte in `codepage`;
// fails when a character that is not default-ignorable has no byte there,
// or the text is not UTF-8.
bool encode_single_byte(std::string_view text, CodePage codepage, std::string& out) {
  out.clear();
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_char_at(text, pos);
    pos += c.length;
    if (c.code_point < 0) return false;
    const auto u = static_cast<char32_t>(c.code_point);
    const int byte = codepage(u);
    if (byte >= 0) {
      out += static_cast<char>(byte);
    } else if (!in_ranges(u, kDefaultIgnorable)) {
      return false;
    }
  }
  return true;
}

// Length of the well-formed sequence at `p` (1..4), or 0 with `invalid_len`
// set to the length of the maximal ill-formed subpart.
size_t utf8_sequence(const unsigned char* p, size_t available, size_t* invalid_len) {
  unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *invalid_len = 1;
    return 0;
  }
  size_t i = 1;
  for (; i < need; ++i) {
    if (i >= available) break;
    unsigned char b = p[i];
    unsigned char l = (i == 1) ? lo : 0x80;
    unsigned char h = (i == 1) ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  if (i == need) return need;
  *invalid_len = i;
  return 0;
}

// Length of the ASCII prefix of `p`, found 32 bytes at a time where it can:
// log text is almost all ASCII and every line passes through here.
size_t ascii_run(const unsigned char* p, size_t n) {
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    uint64_t w[4];
    std::memcpy(w, p + i, 32);
    if (((w[0] | w[1] | w[2] | w[3]) & kHighBits) != 0) break;
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((w & kHighBits) != 0) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

void append_utf8(std::string& out, int32_t c) {
  utf8proc_uint8_t bytes[4];
  out.append(reinterpret_cast<const char*>(bytes),
             static_cast<size_t>(utf8proc_encode_char(c, bytes)));
}

// Calls `visit(c, start, end)` for every code point of `text` with its byte
// span; an ill-formed subpart counts as one U+FFFD, as a decoder reads it.
template <typename Visit>
void for_each_code_point(std::string_view text, Visit visit) {
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_char_at(text, pos);
    visit(c.code_point < 0 ? kReplacementCharacter : c.code_point, pos, pos + c.length);
    pos += c.length;
  }
}

// `text` with each ill-formed subpart replaced by U+FFFD.
std::string valid_utf8(std::string_view text) {
  std::string out;
  append_valid_utf8(out, text);
  return out;
}

// What a character means for the final-sigma rule of lower-casing: skipped
// over (case-ignorable: the categories Mn, Me, Cf, Lm and Sk and the
// apostrophes and word-inner punctuation below), a cased letter, or neither.
// Being skipped wins over being cased.
enum class CaseContext { neither, cased, ignorable };

// Word_Break MidLetter, MidNumLet and Single_Quote.
constexpr char32_t kWordInnerPunctuation[] = {
    0x0027, 0x002E, 0x003A, 0x00B7, 0x0387, 0x055F, 0x05F4, 0x2018, 0x2019,
    0x2024, 0x2027, 0xFE13, 0xFE52, 0xFE55, 0xFF07, 0xFF0E, 0xFF1A};

// Cased characters outside the letter categories Lu, Ll and Lt
// (Other_Lowercase and Other_Uppercase), as inclusive ranges.
constexpr CodePointRange kOtherCased[] = {
    {0x00AA, 0x00AA},   {0x00BA, 0x00BA},   {0x02B0, 0x02B8},   {0x02C0, 0x02C1},
    {0x02E0, 0x02E4},   {0x0345, 0x0345},   {0x037A, 0x037A},   {0x10FC, 0x10FC},
    {0x1D2C, 0x1D6A},   {0x1D78, 0x1D78},   {0x1D9B, 0x1DBF},   {0x2071, 0x2071},
    {0x207F, 0x207F},   {0x2090, 0x209C},   {0x2160, 0x217F},   {0x24B6, 0x24E9},
    {0x2C7C, 0x2C7D},   {0xA69C, 0xA69D},   {0xA770, 0xA770},   {0xA7F2, 0xA7F4},
    {0xA7F8, 0xA7F9},   {0xAB5C, 0xAB5F},   {0xAB69, 0xAB69},   {0x10780, 0x10780},
    {0x10783, 0x10785}, {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x1E030, 0x1E06D},
    {0x1F130, 0x1F149}, {0x1F150, 0x1F169}, {0x1F170, 0x1F189}};

CaseContext case_context(int32_t c) {
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return CaseContext::ignorable;
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
      return CaseContext::cased;
    default:
      break;
  }
  const auto u = static_cast<char32_t>(c);
  if (std::find(std::begin(kWordInnerPunctuation), std::end(kWordInnerPunctuation), u) !=
      std::end(kWordInnerPunctuation)) {
    return CaseContext::ignorable;
  }
  return in_ranges(u, kOtherCased) ? CaseContext::cased : CaseContext::neither;
}

// The first character on one side of a span that is not case-ignorable is
// a cased letter.
bool cased_before(std::string_view text, size_t start) {
  while (start > 0) {
    const Utf8Char c = utf8_char_before(text, start);
    const CaseContext context = case_context(c.code_point);
    if (context != CaseContext::ignorable) return context == CaseContext::cased;
    start -= c.length;
  }
  return false;
}

bool cased_after(std::string_view text, size_t end) {
  while (end < text.size()) {
    const Utf8Char c = utf8_char_at(text, end);
    const CaseContext context = case_context(c.code_point);
    if (context != CaseContext::ignorable) return context == CaseContext::cased;
    end += c.length;
  }
  return false;
}

// A capital sigma at [start, end) of valid UTF-8 ends a word: a cased letter
// comes before it and none after it, case-ignorable characters skipped.
bool is_final_sigma(std::string_view text, size_t start, size_t end) {
  return cased_before(text, start) && !cased_after(text, end);
}

}  // namespace

bool needs_text_repair(std::string_view text) {
  // All three marks start with the same byte.
  for (size_t pos = text.find('\xC3'); pos != std::string_view::npos && pos + 1 < text.size();
       pos = text.find('\xC3', pos + 1)) {
    const std::string_view mark = text.substr(pos, 2);
    if (mark == kCapitalATilde || mark == kCapitalACircumflex || mark == kSmallACircumflex) {
      return true;
    }
  }
  return false;
}

std::string clean_text(std::string_view text) {
  if (!needs_text_repair(text)) return std::string(text);
  const size_t marks_before = mojibake_marks(text);
  for (const CodePage codepage : kRepairCodePages) {
    std::string bytes;
    if (!encode_single_byte(text, codepage, bytes)) continue;
    if (!is_valid_utf8(bytes)) continue;
    if (mojibake_marks(bytes) <= marks_before) return bytes;
  }
  return std::string(text);
}

size_t find_first_byte_of(std::string_view text, size_t pos, std::string_view bytes) {
  auto is_wanted = [&](char c) {
    for (char b : bytes) {
      if (c == b) return true;
    }
    return false;
  };
#if KESSALO_SSE2
  if (!bytes.empty() && bytes.size() <= 4) {
    __m128i needles[4];
    for (size_t i = 0; i < bytes.size(); ++i) needles[i] = _mm_set1_epi8(bytes[i]);
    auto block_hits = [&](__m128i block) {
      __m128i hits = _mm_cmpeq_epi8(block, needles[0]);
      for (size_t i = 1; i < bytes.size(); ++i) {
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, needles[i]));
      }
      return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    return find_first_where(text, pos, block_hits, is_wanted);
  }
#endif
  return find_first_bytewise(text, pos, is_wanted);
}

size_t find_control_or_non_ascii(std::string_view text, size_t pos) {
  auto is_hit = [](char c) { return static_cast<unsigned char>(c) < 0x20 || (c & 0x80); };
#if KESSALO_SSE2
  // As signed bytes, everything from 0x80 up is negative, so below 0x20.
  auto block_hits = [](__m128i block) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20))));
  };
  return find_first_where(text, pos, block_hits, is_hit);
#else
  return find_first_bytewise(text, pos, is_hit);
#endif
}

void append_html_escaped(std::string& out, std::string_view text) {
  size_t run = 0;
  // Page writers escape every row of every log: plain text is skipped in
  // blocks.
  constexpr std::string_view kSpecial = "&<>\"";
  for (size_t pos = find_first_byte_of(text, 0, kSpecial); pos < text.size();
       pos = find_first_byte_of(text, pos + 1, kSpecial)) {
    std::string_view entity;
    switch (text[pos]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      default: entity = "&quot;"; break;
    }
    out.append(text, run, pos - run);
    out += entity;
    run = pos + 1;
  }
  out.append(text, run);
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  append_html_escape(out, text);
  return out;
}

void append_html_escape(std::string& out, std::string_view text) {
  if (needs_text_repair(text)) {
    append_html_escaped(out, clean_text(text));
  } else {
    append_html_escaped(out, text);
  }
}

std::string case_fold(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  std::string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](int32_t c, size_t, size_t) {
    utf8proc_int32_t folded[4];
    const utf8proc_ssize_t count =
        utf8proc_decompose_char(c, folded, 4, UTF8PROC_CASEFOLD, nullptr);
    for (utf8proc_ssize_t i = 0; i < count; ++i) append_utf8(out, folded[i]);
  });
  return out;
}

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  std::string out;
  out.reserve(text.size());
  const std::string repaired = valid_utf8(text);
  for_each_code_point(repaired, [&](int32_t c, size_t start, size_t end) {
    if (c == kCapitalIWithDotAbove) {
      // Its full lower case keeps the dot as a combining character.
      append_utf8(out, 'i');
      append_utf8(out, kCombiningDotAbove);
    } else if (c == kCapitalSigma) {
      append_utf8(out, is_final_sigma(repaired, start, end) ? kSmallFinalSigma : kSmallSigma);
    } else {
      append_utf8(out, utf8proc_tolower(c));
    }
  });
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

size_t utf8_length(std::string_view text) {
  size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view utf8_prefix(std::string_view text, size_t max_chars) {
  if (text.size() <= max_chars) return text;
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max_chars) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

namespace {

bool is_control(utf8proc_int32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

}  // namespace

std::string printable_text(std::string_view text) {
  if (std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F;
      })) {
    return std::string(text);
  }
  std::string valid;
  append_valid_utf8(valid, text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    utf8proc_int32_t code = 0;
    const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()) + i,
                                         static_cast<utf8proc_ssize_t>(valid.size() - i), &code);
    const size_t step = length > 0 ? static_cast<size_t>(length) : 1;
    if (is_control(code)) {
      out += "\uFFFD";
    } else {
      out.append(valid, i, step);
    }
    i += step;
  }
  return out;
}

std::string single_line(std::string_view text, size_t max_chars) {
  std::string valid;
  append_valid_utf8(valid, text.substr(0, max_chars * 4 + 4));
  std::string line;
  size_t chars = 0;
  for (size_t i = 0; i < valid.size();) {
    utf8proc_int32_t code = 0;
    const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()) + i,
                                         static_cast<utf8proc_ssize_t>(valid.size() - i), &code);
    const size_t step = length > 0 ? static_cast<size_t>(length) : 1;
    if (chars == max_chars) {
      line += "\u2026";
      break;
    }
    if (code == '\t' || code == '\n' || code == '\r') {
      line += ' ';
    } else if (is_control(code)) {
      line += "\uFFFD";
    } else {
      line.append(valid, i, step);
    }
    ++chars;
    i += step;
  }
  return line;
}

bool append_valid_utf8(std::string& out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  bool replaced = false;
  size_t run_start = 0;
  size_t i = 0;
  while (i < n) {
    i += ascii_run(p + i, n - i);
    if (i == n) break;
    size_t invalid_len = 0;
    size_t len = utf8_sequence(p + i, n - i, &invalid_len);
    if (len) {
      i += len;
      continue;
    }
    out.append(bytes.data() + run_start, i - run_start);
    out += "\xEF\xBF\xBD";
    replaced = true;
    i += invalid_len;
    run_start = i;
  }
  out.append(bytes.data() + run_start, n - run_start);
  return replaced;
}

Utf8Char utf8_char_at(std::string_view text, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  size_t invalid_len = 0;
  const size_t len = utf8_sequence(p, text.size() - pos, &invalid_len);
  if (len == 0) return {-1, invalid_len};
  int32_t c = len == 1 ? p[0] : p[0] & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) c = (c << 6) | (p[i] & 0x3F);
  return {c, len};
}

Utf8Char utf8_char_before(std::string_view text, size_t end) {
  // A character is at most four bytes long and starts at the first byte
  // that is not a continuation byte.
  for (size_t back = 1; back <= 4 && back <= end; ++back) {
    const auto byte = static_cast<unsigned char>(text[end - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const Utf8Char c = utf8_char_at(text, end - back);
    if (c.code_point >= 0 && c.length == back) return c;
    break;
  }
  return {-1, 1};
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    i += ascii_run(p + i, n - i);
    if (i == n) break;
    size_t invalid_len = 0;
    size_t len = utf8_sequence(p + i, n - i, &invalid_len);
    if (!len) return false;
    i += len;
  }
  return true;
}

}  // namespace kessalo
