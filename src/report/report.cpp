/*
 * Turns the result of a finished scan into the report that the later stages work on. Texts and
 * lists are moved rather than copied, so the scan must not be read again afterwards.
 */
#include "report/report.h"

#include <utility>

namespace kessalo {

Report report_of_scan(LogReport&& scan) {
  Report report;
  // row_status reads the scan, so it has to run before the moves below take the texts and counts
  // away.
  auto [status, severity] = row_status(scan);
  report.path = std::move(scan.path);
  report.relpath = std::move(scan.relpath);
  report.group = std::move(scan.group);
  report.size = scan.size;
  report.mtime = std::move(scan.mtime);
  report.session_date = std::move(scan.session_date);
  report.session_time = std::move(scan.session_time);
  report.version = std::move(scan.version);
  report.filename_month = std::move(scan.filename_month);
  report.first_timestamp = std::move(scan.first_timestamp);
  report.last_timestamp = std::move(scan.last_timestamp);
  report.line_count = scan.line_count;
  report.parsed_records = scan.parsed_records;
  report.unreadable = std::move(scan.unreadable);
  report.status = std::move(status);
  report.severity = std::move(severity);
  report.level_counts = std::move(scan.level_counts);
  report.category_counts = std::move(scan.category_counts);
  report.info_problem_total = scan.info_problem_total;
  report.issue_total = scan.issue_total;
  report.examples = std::move(scan.category_examples);
  report.night_log = std::move(scan.night_log);
  // Exposures and rows start out in memory; row_file stays empty and rows_in_log false, so
  // entry_count takes its number from entries.
  report.exposures.held = std::move(scan.successful_exposures);
  report.entries = std::move(scan.entries);
  return report;
}

}  // namespace kessalo
