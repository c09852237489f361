// The result of scanning one log: LogReport and its member records. A
// LogReport lives for one scan only; report_of_scan (report/report.h) moves
// it into the report that every later stage reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/night_events.h"

namespace kessalo {

// A mapping from text to a count that remembers the order in which keys were
// first incremented. Reading a missing key gives 0 and does not insert it.
struct Counter {
  std::vector<std::pair<std::string, int64_t>> items;

  // Sums saturate: counts of stored reports may be anything.
  void add(std::string_view key, int64_t amount = 1);
  int64_t get(std::string_view key) const;
};

// One captured problem record (an issue or a hint) with the non-record lines
// that followed it.
struct IssueExample {
  int64_t line_number = 0;
  std::string timestamp;
  std::string level;
  std::string source;
  std::string member;
  std::string message;
  std::string category;
  std::vector<std::string> context;
};

// The keys of a row mapping (the dictionary form of a LogEntry), in order;
// `unknown` stands for any other key a reader meets.
enum class RowField {
  line_number, timestamp, level, source, member, code_line, message, raw, category, is_problem,
  unknown
};
inline constexpr std::array<std::string_view, 10> ROW_FIELDS = {
    "line_number", "timestamp", "level", "source", "member",
    "code_line",   "message",   "raw",   "category", "is_problem"};
constexpr std::string_view row_field(RowField field) {
  return ROW_FIELDS[static_cast<size_t>(field)];
}

// One physical line of a log, kept for the detail pages.
struct LogEntry {
  int64_t line_number = 0;
  std::string timestamp;
  std::string level;
  std::string source;
  std::string member;
  std::string code_line;
  std::string message;
  std::string raw;
  std::string category;
  bool is_problem = false;
};

// One saved image reported by the log.
struct ExposureRecord {
  int64_t line_number = 0;
  std::string timestamp;
  std::string path;
  std::string content;
  std::string exposure;
  std::string filter_name;
  std::string gain;
  std::string offset;
  std::string binning;
  std::string width;
  std::string height;
  std::string frame_type;
  int64_t message_count = 1;
  std::string metadata_source = "log";
  // The image's quality as N.I.N.A.'s star detection wrote it just before
  // the save line, and the target that was active; empty when not logged.
  std::string hfr;
  std::string stars;
  std::string target;
  bool operator==(const ExposureRecord&) const = default;
};

// The first examples of one category, in line order (at most
// kMaxExamplesPerCategory).
struct CategoryExamples {
  std::string category;
  std::vector<IssueExample> examples;
};

struct LogReport {
  std::string path;
  std::string relpath;
  std::string group;
  int64_t size = 0;
  std::string mtime;
  std::string session_date;
  std::string session_time;
  std::string version;
  std::string filename_month;
  std::string first_timestamp;
  std::string last_timestamp;
  int64_t line_count = 0;
  int64_t parsed_records = 0;
  std::string unreadable;
  Counter level_counts;
  Counter category_counts;
  // Same keys as category_counts, in the same order.
  std::vector<CategoryExamples> category_examples;
  std::vector<LogEntry> entries;
  std::vector<ExposureRecord> successful_exposures;
  int64_t issue_total = 0;
  int64_t info_problem_total = 0;
  NightLog night_log;
};

constexpr size_t kMaxExamplesPerCategory = 4;
constexpr size_t kMaxContextLines = 5;

// The texts of `entry` in the order of ROW_FIELDS, from `timestamp` to
// `category`: every field but the first and the last.
std::array<const std::string*, 8> row_texts(const LogEntry& entry);

// Status word and severity stored on the report at conversion: "Nicht
// lesbar" first, then the categories and levels in fixed order.
std::pair<std::string, std::string> row_status(const LogReport& report);

}  // namespace kessalo
