#include "base/text.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "base/byte_search.h"
#include "base/simd.h"

namespace kessalo {

namespace {

constexpr std::string_view kCapitalATilde = "\xC3\x83";      // U+00C3
constexpr std::string_view kCapitalACircumflex = "\xC3\x82"; // U+00C2
constexpr std::string_view kSmallACircumflex = "\xC3\xA2";   // U+00E2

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

// Writes every character of `text` as its single byte in `codepage`;
// fails when a character has no byte there.
bool encode_single_byte(std::string_view text, const char* codepage,
                        std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(
      ucnv_open(codepage, &status), ucnv_close);
  if (U_FAILURE(status)) return false;
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr,
                        nullptr, nullptr, &status);
  if (U_FAILURE(status)) return false;
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  out.assign(static_cast<size_t>(unicode.length()) + 1, '\0');
  int32_t written =
      ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                      unicode.getBuffer(), unicode.length(), &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<size_t>(written));
  return true;
}

// The code pages in which doubly encoded text was read, most common first.
struct CodePage {
  const char* name;
  bool is_windows_1252;
};
constexpr CodePage kRepairCodePages[] = {{"windows-1252", true}, {"ISO-8859-1", false}};

// Windows-1252 leaves five bytes unassigned; a converter that maps them to
// C1 controls for round trips must not count as having a byte for them.
bool uses_unassigned_cp1252_byte(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
  });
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
  for (const CodePage& codepage : kRepairCodePages) {
    std::string bytes;
    if (!encode_single_byte(text, codepage.name, bytes)) continue;
    if (codepage.is_windows_1252 && uses_unassigned_cp1252_byte(bytes)) continue;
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
  std::string repaired = clean_text(text);
  out.reserve(repaired.size() + 16);
  append_html_escaped(out, repaired);
  return out;
}

std::string case_fold(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  unicode.foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(out);
  return out;
}

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  unicode.toLower(icu::Locale::getRoot()).toUTF8String(out);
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
