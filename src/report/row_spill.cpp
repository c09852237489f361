// A row record: the row's six texts, then its line number and problem flag.
#include "report/row_spill.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "analysis/exposure_spill.h"
#include "analysis/log_scan.h"
#include "analysis/report_json.h"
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

Json scan_log_with_rows(const std::filesystem::path& log,
                        const std::filesystem::path& search_folder,
                        const std::filesystem::path& row_file,
                        const std::filesystem::path& exposure_file) {
  std::filesystem::create_directories(row_file.parent_path());
  RecordFileWriter rows(row_file);
  LogReport scanned = scan_log(log, search_folder, /*capture_entries=*/true,
                               [&rows](const LogEntry& entry) {
                                 write_row(rows, row_of_entry(entry));
                               });
  rows.close();
  const bool exposures_spilled = spill_exposure_records(scanned.successful_exposures, exposure_file);
  Json report = report_to_dict(scanned);
  const auto count = static_cast<int64_t>(rows.records());
  if (count == 0) {
    std::error_code ignored;
    std::filesystem::remove(row_file, ignored);
  } else {
    report[std::string(ROW_FILE_KEY)] = platform::path_text(row_file);
  }
  report[std::string(ROW_COUNT_KEY)] = count;
  if (exposures_spilled) {
    report[std::string(EXPOSURE_FILE_KEY)] = platform::path_text(exposure_file);
  }
  return report;
}

std::vector<LogRow> rows_from_entries(const Json& entries) {
  std::vector<LogRow> rows;
  if (!entries.is_array()) return rows;
  rows.reserve(entries.size());
  for (const Json& entry : entries) {
    LogRow& row = rows.emplace_back();
    if (!entry.is_object()) continue;
    row.line_number = int_of(entry, row_field(RowField::line_number));
    row.timestamp = text_of(entry, row_field(RowField::timestamp));
    row.level = clean_text(text_of(entry, row_field(RowField::level)));
    row.source = clean_text(text_of(entry, row_field(RowField::source)));
    row.member = clean_text(text_of(entry, row_field(RowField::member)));
    const std::string message = text_of(entry, row_field(RowField::message));
    row.text = clean_text(message.empty() ? text_of(entry, row_field(RowField::raw)) : message);
    row.category = clean_text(text_of(entry, row_field(RowField::category)));
    row.is_problem = flag_of(entry, row_field(RowField::is_problem));
  }
  return rows;
}

std::vector<LogRow> log_rows_for_report(const Json& report) {
  const Json& own = list_of(report, "entries");
  if (!own.empty()) return rows_from_entries(own);
  const std::string file = text_of(report, ROW_FILE_KEY);
  if (file.empty()) return {};
  std::vector<LogRow> rows;
  // The count stored beside the file spares the list its growth; no row
  // takes fewer than 40 bytes of the file, which bounds a wrong count.
  const int64_t expected = int_of(report, ROW_COUNT_KEY);
  std::error_code error;
  const auto file_size = std::filesystem::file_size(platform::path_from_text(file), error);
  rows.reserve(static_cast<size_t>(
      std::clamp<int64_t>(expected, 0, error ? 0 : static_cast<int64_t>(file_size / 40))));
  try {
    RecordFileReader reader(platform::path_from_text(file), kRowRecords);
    LogRow row;
    while (read_row(reader, row)) rows.push_back(std::move(row));
  } catch (const std::runtime_error&) {
    return {};
  }
  return rows;
}

void remove_row_spill(const Json& report) {
  const std::string file = text_of(report, ROW_FILE_KEY);
  if (file.empty()) return;
  std::error_code ignored;  // the spill folder goes at the end of the run anyway
  std::filesystem::remove(platform::path_from_text(file), ignored);
}

}  // namespace kessalo
