// The rows of a log scanned with rows wait in its row file in the spill
// folder (report/spill_folder.h) from the scan until the log's pages are
// written. A row file is a record file (base/record_file.h) of one record
// per row, which holds the row as the pages show it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/log_report.h"
#include "base/json.h"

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

// The keys under which a report dictionary names its row file and counts
// its rows. Keys starting with "_" never reach the analysis file.
inline constexpr std::string_view ROW_FILE_KEY = "_row_file";
inline constexpr std::string_view ROW_COUNT_KEY = "_row_count";

// Scans the log at `log` with rows, writing each row into `row_file` as the
// scan reaches it and the exposures into `exposure_file` once it is done,
// so that neither the rows nor the exposures of a log stand in memory
// twice. Returns the report dictionary of report_to_dict with empty
// `entries` and `successful_exposures`, the row file's path under
// ROW_FILE_KEY, the row count under ROW_COUNT_KEY and the exposure file's
// path under EXPOSURE_FILE_KEY. A log without rows, or without
// exposures, leaves no such file. Throws std::filesystem::filesystem_error
// naming the path when a file cannot be written, and what scan_log throws.
Json scan_log_with_rows(const std::filesystem::path& log,
                        const std::filesystem::path& search_folder,
                        const std::filesystem::path& row_file,
                        const std::filesystem::path& exposure_file);

// The rows of the row mappings in `entries`, in list order; an item that is
// not a mapping gives an empty row, missing keys read as empty text or 0.
std::vector<LogRow> rows_from_entries(const Json& entries);

// The rows of `report`: its own non-empty `entries`, else the content of its
// row file, else none. A missing or damaged row file gives no rows: a
// half-read list would show a log with lines missing. Does not change
// `report`.
std::vector<LogRow> log_rows_for_report(const Json& report);

// Deletes the row file of `report`, if it has one, once its rows are no
// longer needed. Deleting each file when its log is done spreads the cost of
// freeing its blocks over the run; all at once at the end it took seconds.
void remove_row_spill(const Json& report);

}  // namespace kessalo
