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
#include <unicode/ucnv.h>

#include "base/simd.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

// The byte order marks a log may start with. Windows editors save a log as
// UTF-16 with a mark ("Unicode" in Notepad); such a log is turned into UTF-8
// as it is read and then scanned like any other.
struct ByteOrderMark {
  std::string_view bytes;
  const char* charset;  // the ICU name of the encoding; nullptr for UTF-8
};
constexpr ByteOrderMark kByteOrderMarks[] = {
    {"\xEF\xBB\xBF", nullptr},
    {"\xFF\xFE", "UTF-16LE"},
    {"\xFE\xFF", "UTF-16BE"},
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

// Turns text of another encoding into UTF-8 chunk by chunk; a character cut
// between two chunks waits for the next one, and what cannot be decoded (a
// lone surrogate, an odd last byte) becomes U+FFFD.
class ToUtf8 {
 public:
  explicit ToUtf8(const char* charset)
      : from_(open_converter(charset)), to_(open_converter("UTF-8")) {}
  // The pivot pointers point into the object itself.
  ToUtf8(const ToUtf8&) = delete;
  ToUtf8& operator=(const ToUtf8&) = delete;

  // The UTF-8 text of `bytes`, valid until the next call; `last` flushes
  // what is held back.
  std::string_view convert(const char* bytes, size_t size, bool last) {
    // Two bytes of UTF-16 give at most three of UTF-8; room for what the
    // pivot holds comes on top.
    out_.resize(size * 2 + 4 * kPivotUnits);
    char* target = out_.data();
    const char* source = bytes;
    for (;;) {
      UErrorCode status = U_ZERO_ERROR;
      ucnv_convertEx(to_.get(), from_.get(), &target, out_.data() + out_.size(), &source,
                     bytes + size, pivot_, &pivot_source_, &pivot_target_, pivot_ + kPivotUnits,
                     first_, last, &status);
      first_ = false;
      if (status != U_BUFFER_OVERFLOW_ERROR) {
        if (U_FAILURE(status)) {
          throw std::runtime_error(fmt::format("decode text: {}", u_errorName(status)));
        }
        break;
      }
      const size_t used = static_cast<size_t>(target - out_.data());
      out_.resize(out_.size() * 2);
      target = out_.data() + used;
    }
    return std::string_view(out_.data(), static_cast<size_t>(target - out_.data()));
  }

 private:
  using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;
  static constexpr size_t kPivotUnits = 4096;

  static Converter open_converter(const char* charset) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(charset, &status), ucnv_close);
    if (U_FAILURE(status)) {
      throw std::runtime_error(fmt::format("open converter {}: {}", charset, u_errorName(status)));
    }
    return converter;
  }

  Converter from_;
  Converter to_;
  UChar pivot_[kPivotUnits];
  UChar* pivot_source_ = pivot_;
  UChar* pivot_target_ = pivot_;
  bool first_ = true;
  std::string out_;
};

}  // namespace

void read_lines(const ReadChunk& read, const LineSink& sink) {
  std::unique_ptr<char[]> buffer(new char[kReadBufferBytes]);
  LineSplitter splitter{sink, {}, {}};
  std::optional<ToUtf8> decoder;  // set for a log that is not UTF-8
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
        if (mark->charset) decoder.emplace(mark->charset);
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
