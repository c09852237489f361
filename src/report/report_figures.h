// The figures every writer derives from reports: date and time texts, the
// report identifier, newest-first order, error/warning/hint counts, the
// status pair, duplicate marking and the category statistics. Only
// mark_duplicates changes the reports it is given.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/log_status.h"
#include "report/report.h"

namespace kessalo {

// The log's date, normally YYYY-MM-DD: the first 10 characters of
// `first_timestamp`, else `session_date` whole, else the first 10
// characters of `mtime`, else empty text. A first timestamp whose day is
// impossible (no real date, or before 1970, as .NET's unset 0001-01-01)
// gives way to the date of the log's name when it has one.
std::string date_value(const Report& report);

// HH:MM:SS of a timestamp: up to 8 characters after its first "T"; empty
// text when it holds no "T".
std::string time_value_from_ts(std::string_view timestamp);

// Sorting descending on this key puts the newest log first. Members compare
// in order, texts by code point (byte order of UTF-8).
struct NewestKey {
  std::string start;  // first non-empty of first_timestamp, session_date, mtime
  std::string last_timestamp;
  std::string relpath;
  auto operator<=>(const NewestKey&) const = default;
};
NewestKey sort_key_newest(const Report& report);

// Pointers to the reports, newest first; reports with equal keys keep their
// order. The reports are neither copied nor reordered, so the pointers live
// as long as the list does.
std::vector<const Report*> newest_first(std::span<const Report> reports);
// Sorts a list of report pointers newest first, stably, in place.
void sort_newest_first(std::vector<const Report*>& reports);

// The text that names a log throughout the site: `relpath`, else the last
// component of `path` (split at "\" and "/"), else "log".
std::string report_id(const Report& report);

// The error, warning and hint counts of a report. Sums of stored counts
// stop at the largest int64_t instead of overflowing (the file may have been
// edited), and so do the other sums of counts below.
LogCounts counts_for(const Report& report);

// Errors, warnings and hints together.
int64_t problem_total(const LogCounts& counts);

// The status of a log: duplicate first, then a failed scan (`unreadable`),
// then the serious categories, then errors, warnings and hints. Ignores the
// report's own stored status.
StatusPair status_for(const Report& report);

// Marks copies of one log: reports with equal size, line count, record
// count, first and last timestamp and version (size and line count above
// 0) are copies; the one whose lower-cased `relpath` sorts first counts, the
// others get `is_duplicate` and `duplicate_of` (its relpath), and it gets
// `is_duplicate` false. Reports that take no part keep their flag;
// `duplicate_of` is never removed.
void mark_duplicates(std::vector<Report>& reports);

// The report's positive category counts as the site counts them: under
// known_category_name, names no category has summed under the general
// one, in the order first met.
Counter shown_category_counts(const Report& report);

// How often one category occurs across the non-duplicate logs.
struct CategoryStat {
  std::string category;  // the name as stored, not repaired (known_category_name)
  int64_t total = 0;
  // The logs in which it occurs, newest first; they point into the list
  // given to category_stats.
  std::vector<const Report*> logs;
};

// One statistic per category with a positive count in some non-duplicate
// report, largest total first; equal totals keep the order of first
// occurrence.
std::vector<CategoryStat> category_stats(std::span<const Report> reports);

// The distinct folders that hold the logs of `reports` (reports with a
// non-empty `path`), in the platform's form, sorted by code point, without
// the empty text and ".".
std::vector<std::string> folders_with_logs(std::span<const Report> reports);

}  // namespace kessalo
