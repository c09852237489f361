// The report of one log as it travels through a run: what its scan found (or
// the analysis file stored), where its rows and exposures wait, and what the
// run adds before any file is written (duplicate marking, the link to the log
// file, the integration summary). Every stage after the scan reads and sets
// these fields; only the analysis file's reader and writer
// (report/report_json.h) know the keys under which they are stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/exposure_spill.h"
#include "analysis/log_report.h"
#include "report/integration.h"

namespace kessalo {

// Where the log file lies, for the links of the site.
struct LogFileLink {
  std::string href;     // file: URI of the resolved file, else its path text
  std::string name;     // its file name
  std::string relpath;  // the report identifier (report_id)
};

// A key of a stored report that this program does not know, kept with its
// value as compact JSON text so that the next analysis file holds it again.
struct UnknownKey {
  std::string key;
  std::string json;
};

struct Report {
  // What the scan found, under the analysis file's keys of the same names.
  std::string path;
  std::string relpath;
  std::string group;
  // In bytes; -1 when a stored report held no whole number here.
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
  // Status word and class as the scan stored them (row_status).
  std::string status;
  std::string severity;
  Counter level_counts;
  Counter category_counts;
  int64_t info_problem_total = 0;
  int64_t issue_total = 0;
  std::vector<CategoryExamples> examples;
  NightLog night_log;
  // The saved images; compacted (compact_exposures) from the run's
  // compaction step on.
  ExposureList exposures;

  // The rows: held here, or waiting in `row_file` (platform path text) with
  // `row_count` rows, or, with `rows_in_log`, only counted at the scan and
  // read from the log again when they are needed. A report taken over from
  // the analysis file has none.
  std::vector<LogEntry> entries;
  std::string row_file;
  int64_t row_count = 0;
  bool rows_in_log = false;

  // Set by the run.
  bool entries_limited = false;  // scanned without rows
  bool is_duplicate = false;
  std::optional<std::string> duplicate_of;  // the original's relpath
  std::optional<LogFileLink> log_file;      // when the log file exists
  IntegrationSummary integration;

  // Known only for a report read from an analysis file: that file's
  // schema tag, and the keys it held that this program does not know.
  std::string analysis_schema;
  std::vector<UnknownKey> unknown_keys;

  // The number of rows, held, spilled or counted.
  int64_t entry_count() const {
    return row_file.empty() && !rows_in_log ? static_cast<int64_t>(entries.size()) : row_count;
  }
};

// The report of a finished scan: its fields moved over, the stored status
// pair made by row_status, its exposures and rows held.
Report report_of_scan(LogReport&& scan);

}  // namespace kessalo
