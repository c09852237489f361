#include "analysis/line_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include <simdjson.h>

#include "base/simd.h"
#include "base/text.h"

namespace kessalo {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

}  // namespace

void read_lines(const ReadChunk& read, const LineSink& sink) {
  std::unique_ptr<char[]> buffer(new char[kReadBufferBytes]);
  LineSplitter splitter{sink, {}, {}};
  size_t carried = 0;  // bytes of a possible byte order mark still undecided
  for (;;) {
    size_t got = read(buffer.get() + carried, kReadBufferBytes - carried);
    size_t size = carried + got;
    carried = 0;
    const char* data = buffer.get();
    if (splitter.at_start) {
      std::string_view head(data, size);
      if (got > 0 && size < kByteOrderMark.size() &&
          kByteOrderMark.substr(0, size) == head) {
        carried = size;  // too few bytes yet to tell
        continue;
      }
      splitter.at_start = false;
      if (head.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        data += kByteOrderMark.size();
        size -= kByteOrderMark.size();
      }
    }
    splitter.feed(data, size);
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
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::system_error(errno ? errno : ENOENT, std::generic_category(),
                            "cannot open " + path.string());
  }
  read_lines(
      [&](char* buffer, size_t capacity) {
        file.read(buffer, static_cast<std::streamsize>(capacity));
        if (file.bad()) {
          throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                  "cannot read " + path.string());
        }
        return static_cast<size_t>(file.gcount());
      },
      sink);
}

}  // namespace kessalo
