/*
 * Converts between calendar times and ticks, and builds log lines in a memory buffer that goes to
 * the stream in blocks. A record passes through head, which appends the timestamp and the
 * bar-separated fields, and then through end_line, which closes the line and decides whether the
 * buffer is due for writing. Free lines skip head but share the same ending, so the size check
 * comes after a complete line.
 */
#include "log_writer.h"

#include <chrono>
#include <ostream>

#include <fmt/format.h>

namespace kessalo::loggen {

namespace {

constexpr size_t kFlushBytes = 1 << 20;

// REQUIRES: value in 0..99. 7 gives "07"; from 100 on, the first character would no longer be a
// digit.
void append_two_digits(std::string& out, int value) {
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

// Rounds towards negative infinity, where plain division truncates towards zero: floor_div(-1,
// kTicksPerDay) is -1, not 0, so a tick before 1970 falls in the day before. REQUIRES: b is not 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t ticks_of(const CivilTime& time) {
  using namespace std::chrono;
  sys_days day{year{time.year} / month{static_cast<unsigned>(time.month)} /
               std::chrono::day{static_cast<unsigned>(time.day)}};
  // The day count is widened first so that the product is computed in 64 bits. 1970-01-02T00:00:01
  // gives 86400 + 1 = 86401 seconds, or 864010000 ticks.
  int64_t seconds = int64_t{day.time_since_epoch().count()} * 86400 + time.hour * 3600 +
                    time.minute * 60 + time.second;
  return seconds * kTicksPerSecond;
}

CivilTime civil_of(int64_t ticks) {
  using namespace std::chrono;
  int64_t days_since_epoch = floor_div(ticks, kTicksPerDay);
  // Because the day was rounded down, the remainder is never negative and this stays in 0..86399,
  // also for ticks before 1970.
  int64_t second_of_day = (ticks - days_since_epoch * kTicksPerDay) / kTicksPerSecond;
  year_month_day date{sys_days{days{days_since_epoch}}};
  CivilTime time;
  time.year = static_cast<int>(date.year());
  time.month = static_cast<int>(static_cast<unsigned>(date.month()));
  time.day = static_cast<int>(static_cast<unsigned>(date.day()));
  time.hour = static_cast<int>(second_of_day / 3600);
  time.minute = static_cast<int>(second_of_day / 60 % 60);
  time.second = static_cast<int>(second_of_day % 60);
  return time;
}

std::string format_timestamp(int64_t ticks) {
  CivilTime t = civil_of(ticks);
  // Stays in 0..9999 thanks to the rounding down: tick -1 gives 9999, which matches the 23:59:59
  // that civil_of finds for it.
  int64_t fraction = ticks - floor_div(ticks, kTicksPerSecond) * kTicksPerSecond;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:04}", t.year, t.month, t.day, t.hour,
                     t.minute, t.second, fraction);
}

LogWriter::LogWriter(std::ostream& out, bool crlf) : out_(out), crlf_(crlf) {
  // The extra 64 KiB leaves room for the line that crosses the flush threshold, so the buffer
  // rarely has to grow.
  buffer_.reserve(kFlushBytes + 64 * 1024);
}

// Writes out the last partial block, so the stream must outlive the writer.
LogWriter::~LogWriter() { flush(); }

void LogWriter::flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  // Adds exactly what clear() removes next, so bytes() is the same before and after a flush.
  written_ += buffer_.size();
  buffer_.clear();
}

// The date part changes once a day, so it is formatted once a day; the time
// of day is written digit by digit because every record needs it.
void LogWriter::timestamp(int64_t ticks) {
  int64_t day = floor_div(ticks, kTicksPerDay);
  if (day != cached_day_) {
    CivilTime t = civil_of(ticks);
    cached_date_ = fmt::format("{:04}-{:02}-{:02}T", t.year, t.month, t.day);
    cached_day_ = day;
  }
  buffer_.append(cached_date_);
  int64_t in_day = ticks - day * kTicksPerDay;
  int64_t seconds = in_day / kTicksPerSecond;
  int fraction = static_cast<int>(in_day % kTicksPerSecond);
  append_two_digits(buffer_, static_cast<int>(seconds / 3600));
  buffer_.push_back(':');
  append_two_digits(buffer_, static_cast<int>(seconds / 60 % 60));
  buffer_.push_back(':');
  append_two_digits(buffer_, static_cast<int>(seconds % 60));
  buffer_.push_back('.');
  // Two pairs make the four digits: 1234 is written as 12 and 34, and 5 as 00 and 05.
  append_two_digits(buffer_, fraction / 100);
  append_two_digits(buffer_, fraction % 100);
}

void LogWriter::end_line() {
  if (crlf_) buffer_.push_back('\r');
  buffer_.push_back('\n');
  if (buffer_.size() >= kFlushBytes) flush();
}

void LogWriter::head(int64_t ticks, std::string_view level, std::string_view source,
                     std::string_view member, int code_line) {
  timestamp(ticks);
  buffer_.push_back('|');
  buffer_.append(level);
  buffer_.push_back('|');
  buffer_.append(source);
  buffer_.push_back('|');
  buffer_.append(member);
  buffer_.push_back('|');
  fmt::format_to(std::back_inserter(buffer_), "{}", code_line);
}

void LogWriter::record(int64_t ticks, std::string_view level, std::string_view source,
                       std::string_view member, int code_line, std::string_view message) {
  head(ticks, level, source, member, code_line);
  buffer_.push_back('|');
  buffer_.append(message);
  end_line();
}

void LogWriter::record_without_message(int64_t ticks, std::string_view level,
                                       std::string_view source, std::string_view member,
                                       int code_line) {
  head(ticks, level, source, member, code_line);
  end_line();
}

void LogWriter::line(std::string_view text) {
  buffer_.append(text);
  end_line();
}

}  // namespace kessalo::loggen
