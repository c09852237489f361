// A row record: the row's six texts, then its line number and problem flag.
#include "report/row_spill.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "analysis/exposure_spill.h"
#include "analysis/log_scan.h"
#include "base/file_bytes.h"
#include "base/record_file.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

using TextField = std::string LogRow::*;
// The order of the fields in a record. append_entry_row writes the same six in this order and
// read_row takes them back by position alone, so a field moved or added in one has to change in
// all three, or texts land in the wrong member.
constexpr std::array<TextField, 6> kTextFields = {
    &LogRow::timestamp, &LogRow::level, &LogRow::source,
    &LogRow::member,    &LogRow::text,  &LogRow::category};

constexpr std::string_view kRowRecords = "rows of a log";

// Text as the analysis file would hold it: invalid UTF-8 replaced.
std::string valid_text(std::string_view bytes) {
  std::string text;
  append_valid_utf8(text, bytes);
  return text;
}

// Validity comes first, so clean_text is only given valid UTF-8.
std::string shown_text(std::string_view bytes) { return clean_text(valid_text(bytes)); }

void append_row(std::string& out, const LogRow& row) {
  for (TextField field : kTextFields) append_record_text(out, row.*field);
  append_record_number(out, row.line_number);
  append_record_number(out, row.is_problem ? 1 : 0);
}

// A text of an entry as its row holds it: valid UTF-8, repaired unless it
// is the timestamp. Nearly every text is both already and goes in as it is.
void add_row_text(std::string& out, std::string_view bytes, bool repaired) {
  // A timestamp comes with `repaired` false, so one that is valid UTF-8 goes in untouched even
  // where needs_text_repair would hold. The branch builds no string, which counts because this
  // runs six times for each row.
  if (is_valid_utf8(bytes) && !(repaired && needs_text_repair(bytes))) {
    append_record_text(out, bytes);
  } else {
    append_record_text(out, repaired ? shown_text(bytes) : valid_text(bytes));
  }
}

// row_of_entry(entry), appended to `out` as a record of a row file.
void append_entry_row(std::string& out, const LogEntry& entry) {
  add_row_text(out, entry.timestamp, false);
  add_row_text(out, entry.level, true);
  add_row_text(out, entry.source, true);
  add_row_text(out, entry.member, true);
  // The same fallback as in row_of_entry; the two have to agree, so that a log shows the same text
  // whether its rows are held or come from a record.
  add_row_text(out, entry.message.empty() ? entry.raw : entry.message, true);
  add_row_text(out, entry.category, true);
  append_record_number(out, entry.line_number);
  append_record_number(out, entry.is_problem ? 1 : 0);
}

// The report of a scan with rows, each row handed to `row` as it comes;
// its exposures go into `exposure_file`.
Report scan_with_row_sink(const std::filesystem::path& log,
                          const std::filesystem::path& search_folder,
                          const std::filesystem::path& exposure_file, const EntrySink& row) {
  Report report = report_of_scan(scan_log(log, search_folder, /*capture_entries=*/true, row));
  // Runs after the scan has returned, since only then does the report hold the complete exposure
  // list.
  spill_exposure_list(report.exposures, exposure_file);
  return report;
}

// Each reader call takes the next field, so these statements must stay in the order the fields
// were written. LogRowView declares line_number first while the record holds it after the texts,
// so filling the view in member order would misread the record.
LogRowView read_row(RecordBytesReader& reader) {
  LogRowView row;
  row.timestamp = reader.text();
  row.level = reader.text();
  row.source = reader.text();
  row.member = reader.text();
  row.text = reader.text();
  row.category = reader.text();
  row.line_number = reader.number();
  row.is_problem = reader.number() != 0;
  return row;
}

}  // namespace

LogRowView view_of(const LogRow& row) {
  return {.line_number = row.line_number,
          .timestamp = row.timestamp,
          .level = row.level,
          .source = row.source,
          .member = row.member,
          .text = row.text,
          .category = row.category,
          .is_problem = row.is_problem};
}

LogRows::LogRows(std::string bytes) : bytes_(std::move(bytes)) {
  // Reads the member, because the parameter has been moved from by now.
  RecordBytesReader reader(bytes_, kRowRecords);
  while (reader.next_record()) {
    // Noted before the fields are read: operator[] seeks to this position and calls read_row
    // directly, without next_record.
    starts_.push_back(reader.record_position());
    // The decoded row is dropped. Reading it takes the reader through the record, so a row that is
    // cut short throws here and not later in operator[].
    read_row(reader);
  }
}

// Builds the same bytes a row file would hold, end included, so that held rows and file rows share
// one constructor and one decoder. An empty span still gets its end and gives a LogRows of size 0.
LogRows LogRows::of(std::span<const LogRow> rows) {
  std::string bytes;
  for (const LogRow& row : rows) append_row(bytes, row);
  append_record_end(bytes);
  return LogRows(std::move(bytes));
}

// `index` is not checked and must be below size(). Each call has a reader of its own, so calls do
// not disturb one another's position.
LogRowView LogRows::operator[](size_t index) const {
  RecordBytesReader reader(bytes_, kRowRecords);
  reader.seek(starts_[index]);
  return read_row(reader);
}

LogRow row_of_entry(const LogEntry& entry) {
  return {.line_number = entry.line_number,
          .timestamp = valid_text(entry.timestamp),
          .level = shown_text(entry.level),
          .source = shown_text(entry.source),
          .member = shown_text(entry.member),
          .text = shown_text(entry.message.empty() ? entry.raw : entry.message),
          .category = shown_text(entry.category),
          .is_problem = entry.is_problem};
}

Report scan_log_with_rows(const std::filesystem::path& log,
                          const std::filesystem::path& search_folder,
                          const std::filesystem::path& row_file,
                          const std::filesystem::path& exposure_file) {
  std::filesystem::create_directories(row_file.parent_path());
  RecordFileWriter rows(row_file);
  std::string record;  // reused from row to row
  Report report = scan_with_row_sink(log, search_folder, exposure_file,
                                     [&rows, &record](const LogEntry& entry) {
                                       // Without this each record would also carry all rows before
                                       // it; clearing usually keeps the buffer for the next row.
                                       record.clear();
                                       append_entry_row(record, entry);
                                       rows.add_record(record);
                                     });
  // The writer is done with the file before it is counted, deleted or named in the report.
  rows.close();
  report.row_count = static_cast<int64_t>(rows.records());
  // With no rows, `row_file` stays empty in the report, which log_rows_for_report reads as no
  // rows. A failed delete can therefore be ignored: the report does not lead to the leftover file.
  if (report.row_count == 0) {
    std::error_code ignored;
    std::filesystem::remove(row_file, ignored);
  } else {
    report.row_file = platform::path_text(row_file);
  }
  return report;
}

Report scan_log_counting_rows(const std::filesystem::path& log,
                              const std::filesystem::path& search_folder,
                              const std::filesystem::path& exposure_file) {
  // Two arguments select the scan's overload, not this three-argument function, so this is no
  // recursion.
  Report report = report_of_scan(kessalo::scan_log_counting_rows(log, search_folder));
  spill_exposure_list(report.exposures, exposure_file);
  // Each line of the log counts as one row. `rows_in_log` then sends log_rows_for_report back to
  // the log itself, as there is no row file to read.
  report.row_count = report.line_count;
  report.rows_in_log = true;
  return report;
}

// Tries held entries first, then a new scan, then the row file. The two scan functions above set
// either `rows_in_log` or `row_file`, not both, so the order of the last two does not matter for
// their reports.
LogRows log_rows_for_report(const Report& report) {
  if (!report.entries.empty()) {
    std::vector<LogRow> rows;
    rows.reserve(report.entries.size());
    for (const LogEntry& entry : report.entries) rows.push_back(row_of_entry(entry));
    return LogRows::of(rows);
  }
  if (report.rows_in_log) {
    std::string bytes;
    if (!scan_log_rows(platform::path_from_text(report.path), [&bytes](const LogEntry& entry) {
          append_entry_row(bytes, entry);
        })) {
      // Rows gathered before the scan failed are dropped with `bytes`, so the caller gets the
      // whole log or nothing.
      return {};
    }
    append_record_end(bytes);
    return LogRows(std::move(bytes));
  }
  if (report.row_file.empty()) return {};
  std::optional<std::string> bytes =
      read_file_bytes(platform::path_from_text(report.row_file));
  if (!bytes) return {};
  // The constructor throws on records that are cut short; that ends as an empty list, just like a
  // file that could not be read.
  try {
    return LogRows(std::move(*bytes));
  } catch (const std::runtime_error&) {
    return {};
  }
}

// The report is left as it is and still names the file, so asking for its rows afterwards gives
// none. Calling this twice is fine, since removing a missing file is no error.
void remove_row_spill(const Report& report) {
  if (report.row_file.empty()) return;
  std::error_code ignored;  // the spill folder goes at the end of the run anyway
  std::filesystem::remove(platform::path_from_text(report.row_file), ignored);
}

}  // namespace kessalo
