// A row record: the row's six texts, then its line number and problem flag.
#include "report/row_spill.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "analysis/exposure_spill.h"
#include "analysis/log_scan.h"
#include "base/record_file.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

using TextField = std::string LogRow::*;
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

std::string shown_text(std::string_view bytes) { return clean_text(valid_text(bytes)); }

void write_row(RecordFileWriter& writer, const LogRow& row) {
  for (TextField field : kTextFields) writer.add_text(row.*field);
  writer.add_number(row.line_number);
  writer.add_number(row.is_problem ? 1 : 0);
  writer.end_record();
}

bool read_row(RecordFileReader& reader, LogRow& row) {
  if (!reader.next_record()) return false;
  for (TextField field : kTextFields) row.*field = reader.text();
  row.line_number = reader.number();
  row.is_problem = reader.number() != 0;
  return true;
}

}  // namespace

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
  Report report = report_of_scan(scan_log(log, search_folder, /*capture_entries=*/true,
                                          [&rows](const LogEntry& entry) {
                                            write_row(rows, row_of_entry(entry));
                                          }));
  rows.close();
  spill_exposure_list(report.exposures, exposure_file);
  report.row_count = static_cast<int64_t>(rows.records());
  if (report.row_count == 0) {
    std::error_code ignored;
    std::filesystem::remove(row_file, ignored);
  } else {
    report.row_file = platform::path_text(row_file);
  }
  return report;
}

std::vector<LogRow> log_rows_for_report(const Report& report) {
  std::vector<LogRow> rows;
  if (!report.entries.empty()) {
    rows.reserve(report.entries.size());
    for (const LogEntry& entry : report.entries) rows.push_back(row_of_entry(entry));
    return rows;
  }
  if (report.row_file.empty()) return rows;
  const std::filesystem::path file = platform::path_from_text(report.row_file);
  // The count kept beside the file spares the list its growth; no row
  // takes fewer than 40 bytes of the file, which bounds a wrong count.
  std::error_code error;
  const auto file_size = std::filesystem::file_size(file, error);
  rows.reserve(static_cast<size_t>(
      std::clamp<int64_t>(report.row_count, 0, error ? 0 : static_cast<int64_t>(file_size / 40))));
  try {
    RecordFileReader reader(file, kRowRecords);
    LogRow row;
    while (read_row(reader, row)) rows.push_back(std::move(row));
  } catch (const std::runtime_error&) {
    return {};
  }
  return rows;
}

void remove_row_spill(const Report& report) {
  if (report.row_file.empty()) return;
  std::error_code ignored;  // the spill folder goes at the end of the run anyway
  std::filesystem::remove(platform::path_from_text(report.row_file), ignored);
}

}  // namespace kessalo
