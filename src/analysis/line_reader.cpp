#include "analysis/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "base/text.h"

namespace kessalo {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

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

  void emit(std::string_view bytes) {
    std::string_view line = bytes;
    if (!pending.empty() || bytes.size() > kMaxLineBytes) {
      hold(bytes);
      line = pending;
    }
    if (!is_valid_utf8(line)) {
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
      const char* newline = static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
      const size_t segment_end = newline ? size_t(newline - data) : size;
      bool line_ended_by_cr_at_segment_end = false;
      for (;;) {
        const char* cr =
            static_cast<const char*>(std::memchr(data + pos, '\r', segment_end - pos));
        if (!cr) break;
        emit(std::string_view(data + pos, size_t(cr - data) - pos));
        pos = size_t(cr - data) + 1;
        if (pos == segment_end) {
          line_ended_by_cr_at_segment_end = true;
          break;
        }
      }
      if (line_ended_by_cr_at_segment_end) {
        if (newline) {
          pos = segment_end + 1;  // the LF of a CR LF pair
        } else {
          skip_next_lf = true;  // a LF may open the next chunk
        }
        continue;
      }
      if (newline) {
        emit(std::string_view(data + pos, segment_end - pos));
        pos = segment_end + 1;
      } else {
        hold(std::string_view(data + pos, size - pos));
        pos = size;
      }
    }
  }

  void finish() {
    if (!pending.empty()) emit(std::string_view());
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
