// Writes the lines of one synthetic log: record lines in the shape
// "YYYY-MM-DDTHH:MM:SS.ffff|LEVEL|Source.cs|Member|123|message" and free
// lines (stack traces, wrapped text, blank lines), each ended with CR LF or
// LF. Also the log's clock: naive local wall-clock time in ten-thousandths
// of a second, the resolution of the timestamps.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kessalo::loggen {

inline constexpr int64_t kTicksPerSecond = 10000;
inline constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;

struct CivilTime {
  int year = 2024;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Ticks since 1970-01-01T00:00:00 of a calendar time (no time zone: log
// times are local and never converted).
int64_t ticks_of(const CivilTime& time);
// The calendar time of `ticks`, fraction dropped.
CivilTime civil_of(int64_t ticks);
// "YYYY-MM-DDTHH:MM:SS.ffff".
std::string format_timestamp(int64_t ticks);

class LogWriter {
 public:
  // Writes to `out` in blocks of about 1 MiB; `crlf` chooses the line end.
  LogWriter(std::ostream& out, bool crlf);
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // A record line. An empty `message` still gets its vertical bar.
  void record(int64_t ticks, std::string_view level, std::string_view source,
              std::string_view member, int code_line, std::string_view message);
  // A record that ends after the code line, as written for an exception
  // without text of its own; the exception follows on free lines.
  void record_without_message(int64_t ticks, std::string_view level, std::string_view source,
                              std::string_view member, int code_line);
  // A free (non-record) line; `text` holds no line end.
  void line(std::string_view text);

  // Bytes written so far, buffered ones included.
  uint64_t bytes() const { return written_ + buffer_.size(); }
  void flush();

 private:
  void timestamp(int64_t ticks);
  // Timestamp, level, source, member and code line with their bars.
  void head(int64_t ticks, std::string_view level, std::string_view source,
            std::string_view member, int code_line);
  void end_line();

  std::ostream& out_;
  std::string buffer_;
  bool crlf_;
  uint64_t written_ = 0;
  int64_t cached_day_ = -1;
  std::string cached_date_;  // "YYYY-MM-DDT" of cached_day_
};

}  // namespace kessalo::loggen
