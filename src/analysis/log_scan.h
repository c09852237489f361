// The scan of one log file: one sequential pass that fills a LogReport with
// file facts, file-name values, the folder group, line and record counts,
// problem records with their categories, examples and context lines,
// optionally one row per line, and the saved images.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "analysis/log_report.h"
#include "analysis/record_line.h"

namespace kessalo {

struct FilenameValues {
  std::string session_date;    // YYYY-MM-DD
  std::string session_time;    // HH:MM:SS
  std::string version;         // dotted version as written
  std::string filename_month;  // YYYY-MM, main logs only
};

// Values encoded in a main or Target Scheduler log name; all empty when the
// last path component matches neither name pattern.
FilenameValues parse_filename(std::string_view path);

// The folder group label of a log, from its path relative to the search
// folder.
std::string determine_group(const std::filesystem::path& log_path,
                            const std::filesystem::path& search_folder);

// The path of `log_path` relative to `search_folder` with backslashes.
std::string relative_log_path(const std::filesystem::path& log_path,
                              const std::filesystem::path& search_folder);

// True for a problem record: an issue level, or an INFO record whose message
// holds a problem word (and not the "Items[FAILED]" mark).
bool should_capture_issue(std::string_view level, std::string_view message);


struct AddedIssue {
  std::string_view category;  // the name of the rule the problem matched
  // The example as stored on the report, or nullptr when its category
  // already held kMaxExamplesPerCategory examples.
  IssueExample* stored_example;
};

// Classifies, counts and (while its category has room) stores one problem
// record.
AddedIssue add_issue(LogReport& report, const RecordFields& record, int64_t line_number);

// Receives the rows of a log scanned with rows, one per line in line order.
// The entry is valid only during the call.
using EntrySink = std::function<void(const LogEntry& entry)>;

// Scans the log at `log_path` (below `search_folder`; both resolved full
// paths). Failures while reading become the report's `unreadable` text and
// keep everything counted so far. With a `sink` the rows go to it instead of
// the report's `entries`; what the sink throws is recorded like a read
// failure. Throws only when the image metadata database cannot be prepared.
LogReport scan_log(const std::filesystem::path& log_path,
                   const std::filesystem::path& search_folder, bool capture_entries = true,
                   const EntrySink& sink = {});

// scan_log with rows, except that the rows are not made, only counted: a
// log has a row per line (`line_count`).
LogReport scan_log_counting_rows(const std::filesystem::path& log_path,
                                 const std::filesystem::path& search_folder);

// Hands the rows of the log at `log_path` to `sink` as scan_log would, and
// does nothing else: no image is looked at, so the image metadata database
// is not touched. Returns false when the log could not be read to its end.
bool scan_log_rows(const std::filesystem::path& log_path, const EntrySink& sink);

// Runs the line loop over an in-memory log text and adds what it finds to
// `report`; the file facts are left as they are.
void scan_log_text(std::string_view text, LogReport& report, bool capture_entries = true);

}  // namespace kessalo
