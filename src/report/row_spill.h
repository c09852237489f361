// The rows of a log scanned with rows wait in its row file in the spill
// folder (report/spill_folder.h) from the scan until the log's pages are
// written. A row file is a record file (base/record_file.h) of one record
// per row, which holds the row as the pages show it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/log_report.h"
#include "report/report.h"

namespace kessalo {

// One physical line of a log as the detail pages need it. The texts have
// passed clean_text, except the timestamp, which is kept as written; all
// are valid UTF-8.
struct LogRow {
  int64_t line_number = 0;
  std::string timestamp;
  std::string level;
  std::string source;
  std::string member;
  // The message, or the whole line when the message is empty.
  std::string text;
  std::string category;
  bool is_problem = false;
};

// The row of a scanned line.
LogRow row_of_entry(const LogEntry& entry);

// One row of LogRows: views into the rows that hold it.
struct LogRowView {
  int64_t line_number = 0;
  std::string_view timestamp;
  std::string_view level;
  std::string_view source;
  std::string_view member;
  std::string_view text;
  std::string_view category;
  bool is_problem = false;
};

// The views of `row`'s texts; valid as long as `row`.
LogRowView view_of(const LogRow& row);

// The rows of one log as its row file holds them, read whole: one buffer
// and where each row starts in it, so that a log's rows take about the size
// of that file in memory and no allocation per row. Rows are decoded when
// asked for; a view stays valid as long as the LogRows.
class LogRows {
 public:
  LogRows() = default;
  // `rows` in order, for held rows and tests.
  static LogRows of(std::span<const LogRow> rows);

  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  LogRowView operator[](size_t index) const;

 private:
  friend LogRows log_rows_for_report(const Report& report);
  // Indexes `bytes`, the records of a row file; throws std::runtime_error
  // when they are cut short.
  explicit LogRows(std::string bytes);

  std::string bytes_;
  std::vector<size_t> starts_;
};

// Scans the log at `log` with rows, writing each row into `row_file` as the
// scan reaches it and the exposures into `exposure_file` once it is done,
// so that neither the rows nor the exposures of a log stand in memory
// twice. Returns the report of report_of_scan with no held rows or
// exposures, naming the row file with its row count and the exposure file.
// A log without rows, or without exposures, leaves no such file. Throws
// std::filesystem::filesystem_error naming the path when a file cannot be
// written, and what scan_log throws.
Report scan_log_with_rows(const std::filesystem::path& log,
                          const std::filesystem::path& search_folder,
                          const std::filesystem::path& row_file,
                          const std::filesystem::path& exposure_file);

// scan_log_with_rows for a log whose rows are not expected to be shown
// (its pages stand as they are): the rows are counted, not written, and
// the report has `rows_in_log` set and no row file.
Report scan_log_counting_rows(const std::filesystem::path& log,
                              const std::filesystem::path& search_folder,
                              const std::filesystem::path& exposure_file);

// The rows of `report`: its held rows when it has some, else the content of
// its row file, else, with `rows_in_log`, the rows of a new scan of its
// log, else none. A missing or damaged row file gives no rows: a
// half-read list would show a log with lines missing. Does not change
// `report`.
LogRows log_rows_for_report(const Report& report);

// Deletes the row file of `report`, if it has one, once its rows are no
// longer needed. Deleting each file when its log is done spreads the cost of
// freeing its blocks over the run; all at once at the end it took seconds.
void remove_row_spill(const Report& report);

}  // namespace kessalo
