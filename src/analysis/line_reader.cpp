#include "analysis/line_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>
#include <simdjson.h>
#include <utf8proc.h>

#include "base/simd.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

// The byte order marks a log may start with. Windows editors save a log as
// UTF-16 with a mark ("Unicode" in Notepad); such a log is turned into UTF-8
// as it is read and then scanned like any other.
enum class Encoding { utf8, utf16_le, utf16_be };
struct ByteOrderMark {
  std::string_view bytes;
  Encoding encoding;
};
constexpr ByteOrderMark kByteOrderMarks[] = {
    {"\xEF\xBB\xBF", Encoding::utf8},
    {"\xFF\xFE", Encoding::utf16_le},
    {"\xFE\xFF", Encoding::utf16_be},
};

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// The offset of the first CR or LF in p[0, n), or n. Clears `ascii` when a
// byte before that offset is not ASCII. Finding the line end and telling
// whether the line needs a UTF-8 check share one pass over the bytes.
size_t find_line_end(const char* p, size_t n, bool& ascii) {
  size_t i = 0;
#if KESSALO_SSE2
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  unsigned high = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto ends = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
    const auto block_high = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (ends) {
      const auto end = static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(ends)));
      if (high | (block_high & ((1u << end) - 1))) ascii = false;
      return i + end;
    }
    high |= block_high;
  }
  if (high) ascii = false;
#endif
  for (; i < n && !is_line_end(p[i]); ++i) {
    if (static_cast<unsigned char>(p[i]) & 0x80) ascii = false;
  }
  return i;
}

// Holds the part of a line that continues into the next chunk and the
// scratch text for lines that need U+FFFD replacements; both keep their
// capacity so that steady-state reading does not allocate.
struct LineSplitter {
  const LineSink& sink;
  std::string pending;
  std::string repaired;
  bool skip_next_lf = false;
  bool at_start = true;
  bool cut = false;  // the current line reached kMaxLineBytes

  // Adds `bytes` to the pending line while it is below kMaxLineBytes. The
  // byte after the bound tells whether a character straddles it; such a
  // character is dropped whole.
  void hold(std::string_view bytes) {
    if (cut) return;
    const size_t room = kMaxLineBytes - pending.size();
    if (bytes.size() <= room) {
      pending.append(bytes);
      return;
    }
    pending.append(bytes.substr(0, room + 1));
    size_t end = kMaxLineBytes;
    for (int step = 0; step < 3 && end > 0 && is_continuation_byte(pending[end]); ++step) --end;
    pending.resize(end);
    cut = true;
  }

  // `ascii` tells that `bytes` hold only ASCII and need no UTF-8 check.
  void emit(std::string_view bytes, bool ascii) {
    std::string_view line = bytes;
    if (!pending.empty() || bytes.size() > kMaxLineBytes) {
      hold(bytes);
      line = pending;
      ascii = false;  // the held start was not looked at
    }
    // Most non-ASCII lines carry a degree sign or a name; the vector check
    // answers those at a fraction of the cost of walking the characters.
    if (!ascii && !simdjson::validate_utf8(line.data(), line.size())) {
      repaired.clear();
      append_valid_utf8(repaired, line);
      line = repaired;
    }
    sink(line);
    pending.clear();
    cut = false;
  }

  void feed(const char* data, size_t size) {
    size_t pos = 0;
    if (skip_next_lf && size > 0) {
      if (data[0] == '\n') pos = 1;
      skip_next_lf = false;
    }
    while (pos < size) {
      bool ascii = true;
      const size_t end = pos + find_line_end(data + pos, size - pos, ascii);
      if (end == size) {
        hold(std::string_view(data + pos, size - pos));
        return;
      }
      emit(std::string_view(data + pos, end - pos), ascii);
      pos = end + 1;
      if (data[end] == '\r') {
        if (pos == size) {
          skip_next_lf = true;  // a LF may open the next chunk
        } else if (data[pos] == '\n') {
          ++pos;  // the LF of a CR LF pair
        }
      }
    }
  }

  void finish() {
    if (!pending.empty()) emit(std::string_view(), false);
  }
};

// Whether `head` is too short yet to tell whether a mark starts it.
bool may_start_a_mark(std::string_view head) {
  return std::any_of(std::begin(kByteOrderMarks), std::end(kByteOrderMarks),
                     [head](const ByteOrderMark& mark) {
                       return head.size() < mark.bytes.size() && mark.bytes.starts_with(head);
                     });
}

const ByteOrderMark* mark_at_start(std::string_view head) {
  for (const ByteOrderMark& mark : kByteOrderMarks) {
    if (head.starts_with(mark.bytes)) return &mark;
  }
  return nullptr;
}

// Turns UTF-16 into UTF-8 chunk by chunk; a byte or a surrogate pair cut
// between two chunks waits for the next one, and what cannot be decoded (an
// unpaired surrogate, an odd last byte) becomes U+FFFD.
class Utf16ToUtf8 {
 public:
  explicit Utf16ToUtf8(bool big_endian) : big_endian_(big_endian) {}

  // The UTF-8 text of `bytes`, valid until the next call; `last` flushes
  // what is held back.
  std::string_view convert(const char* bytes, size_t size, bool last) {
    // Two bytes of UTF-16 give at most three of UTF-8.
    out_.resize(size / 2 * 3 + 8);
    size_t used = 0;
    size_t at = 0;
    if (odd_byte_ && size > 0) {
      const char pair[2] = {*odd_byte_, bytes[0]};
      odd_byte_.reset();
      used = take(unit_of(pair), used);
      at = 1;
    }
    for (; at + 1 < size; at += 2) used = take(unit_of(bytes + at), used);
    if (at < size) odd_byte_ = bytes[at];
    if (last) {
      if (high_surrogate_) used = append(kReplacement, used);
      if (odd_byte_) used = append(kReplacement, used);
      high_surrogate_.reset();
      odd_byte_.reset();
    }
    return std::string_view(out_.data(), used);
  }

 private:
  static constexpr utf8proc_int32_t kReplacement = 0xFFFD;

  uint16_t unit_of(const char* two) const {
    const auto first = static_cast<unsigned char>(two[0]);
    const auto second = static_cast<unsigned char>(two[1]);
    return static_cast<uint16_t>(big_endian_ ? (first << 8) | second : (second << 8) | first);
  }

  size_t append(utf8proc_int32_t code_point, size_t used) {
    return used + static_cast<size_t>(utf8proc_encode_char(
                      code_point, reinterpret_cast<utf8proc_uint8_t*>(out_.data() + used)));
  }

  // Appends what `unit` completes; returns the new length of the output.
  size_t take(uint16_t unit, size_t used) {
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high_surrogate_) {
      const uint16_t first = *high_surrogate_;
      high_surrogate_.reset();
      if (low) return append(0x10000 + ((first - 0xD800) << 10) + (unit - 0xDC00), used);
      used = append(kReplacement, used);
    }
    if (high) {
      high_surrogate_ = unit;
      return used;
    }
    return append(low ? kReplacement : unit, used);
  }

  bool big_endian_;
  std::optional<char> odd_byte_;
  std::optional<uint16_t> high_surrogate_;
  std::string out_;
};

}  // namespace

void read_lines(const ReadChunk& read, const LineSink& sink) {
  std::unique_ptr<char[]> buffer(new char[kReadBufferBytes]);
  LineSplitter splitter{sink, {}, {}};
  std::optional<Utf16ToUtf8> decoder;  // set for a log that is not UTF-8
  size_t carried = 0;  // bytes of a possible byte order mark still undecided
  for (;;) {
    size_t got = read(buffer.get() + carried, kReadBufferBytes - carried);
    size_t size = carried + got;
    carried = 0;
    const char* data = buffer.get();
    if (splitter.at_start) {
      std::string_view head(data, size);
      if (got > 0 && may_start_a_mark(head)) {
        carried = size;  // too few bytes yet to tell
        continue;
      }
      splitter.at_start = false;
      if (const ByteOrderMark* mark = mark_at_start(head)) {
        data += mark->bytes.size();
        size -= mark->bytes.size();
        if (mark->encoding != Encoding::utf8) decoder.emplace(mark->encoding == Encoding::utf16_be);
      }
    }
    if (decoder) {
      const std::string_view text = decoder->convert(data, size, got == 0);
      splitter.feed(text.data(), text.size());
    } else {
      splitter.feed(data, size);
    }
    if (got == 0) break;
  }
  splitter.finish();
}

void read_lines_from_text(std::string_view text, const LineSink& sink) {
  size_t offset = 0;
  read_lines(
      [&](char* buffer, size_t capacity) {
        size_t n = std::min(capacity, text.size() - offset);
        std::memcpy(buffer, text.data() + offset, n);
        offset += n;
        return n;
      },
      sink);
}

void read_lines_from_file(const std::filesystem::path& path, const LineSink& sink) {
  const platform::File file = platform::open_regular_file(path, "open log");
  read_lines(
      [&](char* buffer, size_t capacity) {
        errno = 0;
        const size_t got = std::fread(buffer, 1, capacity, file.get());
        if (got < capacity && std::ferror(file.get())) {
          throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                  "read " + platform::path_text(path));
        }
        return got;
      },
      sink);
}

}  // namespace kessalo
