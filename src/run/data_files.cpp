#include "run/data_files.h"

#include <algorithm>
#include <functional>
#include <ctime>
#include <iterator>
#include <ostream>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "analysis/fits_cache.h"
#include "base/atomic_file.h"
#include "base/json_file.h"
#include "base/local_time.h"
#include "base/text.h"
#include "base/version.h"
#include "report/report_figures.h"
#include "report/report_json.h"
#include "run/analysis_cache.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr std::string_view kSummaryHeader = "Datum;Status;Fehler;Warnungen;Hinweise;Pfad;Top-Befunde";
constexpr size_t kTopFindings = 5;
constexpr size_t kFlushBytes = 1024 * 1024;

// The analysis file is written key by key and each report's exposures one
// at a time, handed on in pieces, so that its text never exists as a whole.
// Returns where each report's mapping lies in the file.
std::vector<StoredReportPlace> write_analysis(std::ostream& out, const Json& head,
                                              std::span<const Report> reports,
                                              const std::function<void()>& report_done) {
  const JsonStyle style{.indent = 2, .line_break = platform::line_break()};
  const std::string_view line_break = style.line_break;
  std::vector<StoredReportPlace> places;
  uint64_t flushed = 0;  // bytes handed on before `text`
  const auto flush = [&out, &flushed](std::string& piece) {
    flushed += piece.size();
    flush_text(out, piece);
  };
  std::string text = "{";
  for (auto it = head.begin(); it != head.end(); ++it) {
    text += line_break;
    text += "  ";
    append_json_string(text, it.key());
    text += ": ";
    append_json(text, *it, style, 1);
    text += ',';
  }
  text += line_break;
  text += "  \"reports\": ";
  if (reports.empty()) {
    text += "[]";
  } else {
    text += '[';
    for (size_t i = 0; i < reports.size(); ++i) {
      if (i > 0) text += ',';
      text += line_break;
      text += "    ";
      StoredReportPlace& place = places.emplace_back();
      place.offset = flushed + text.size();
      place.size = reports[i].size;
      append_report_json(text, reports[i], style, 2, flush);
      place.length = flushed + text.size() - place.offset;
      if (text.size() >= kFlushBytes) flush(text);
      if (report_done) report_done();
    }
    text += line_break;
    text += "  ]";
  }
  text += line_break;
  text += '}';
  flush(text);
  return places;
}

// "name (count)" of the most frequent categories, highest count first; equal
// counts keep their stored order.
std::string top_findings(const Report& report) {
  std::vector<std::pair<std::string, int64_t>> counts = report.category_counts.items;
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  for (size_t i = 0; i < counts.size() && i < kTopFindings; ++i) {
    if (i > 0) text += ", ";
    fmt::format_to(std::back_inserter(text), "{} ({})", clean_text(counts[i].first),
                   counts[i].second);
  }
  return text;
}

// A field as it is, or, when it holds the separator, a quote or a line
// break, enclosed in quotes with its quotes doubled (as RFC 4180 has it),
// so that a folder named "Backup; Laptop" stays one field.
std::string summary_field(std::string_view text) {
  if (text.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

// The summary is meant for spreadsheets: always LF, German, and fields are
// written as they are unless they must be quoted.
void write_summary(std::ostream& out, std::span<const Report> reports) {
  std::string text(kSummaryHeader);
  text += '\n';
  for (const Report* report : newest_first(reports)) {
    const LogCounts counts = counts_for(*report);
    fmt::format_to(std::back_inserter(text), "{};{};{};{};{};{};{}\n",
                   summary_field(date_value(*report)),
                   summary_field(clean_text(status_for(*report).word)), counts.errors,
                   counts.warnings, counts.hints, summary_field(clean_text(report->relpath)),
                   summary_field(top_findings(*report)));
  }
  flush_text(out, text);
}

}  // namespace

std::vector<LogImages> images_as_reported(std::span<const Report> reports,
                                          std::span<const ExposureList> as_reported) {
  std::vector<LogImages> images;
  images.reserve(reports.size());
  for (size_t i = 0; i < reports.size(); ++i) {
    images.push_back({.log_path = reports[i].path,
                      .log_relpath = reports[i].relpath,
                      .exposures = &as_reported[i]});
  }
  return images;
}

int64_t refresh_image_metadata(std::span<const LogImages> images,
                               const StageCallback& stage_progress) {
  // Each log counts twice: the refresh passes over the images twice.
  StageCounter passes(stage_progress, RunStage::database,
                      2 * static_cast<int64_t>(images.size()));
  // The database only speeds up later runs and previews; the report does not
  // depend on it.
  try {
    return cache_image_metadata(images, [&passes] { passes.finish_one(); });
  } catch (const std::exception&) {
    return 0;
  }
}

void save_data(std::span<const Report> reports, std::span<const Night> nights,
               const std::filesystem::path& out_dir, const std::filesystem::path& root,
               bool include_subfolders, int64_t image_metadata_rows,
               const std::function<void()>& report_done) {
  const std::vector<std::string> folders = folders_with_logs(reports);
  const auto duplicates = std::count_if(reports.begin(), reports.end(),
                                        [](const Report& report) { return report.is_duplicate; });

  Json head = Json::object();
  head["generated"] = local_timestamp(std::time(nullptr));
  head["app"] = APP_NAME;
  head["version"] = VERSION;
  head["analysis_schema"] = ANALYSIS_SCHEMA;
  head["root"] = platform::path_text(root);
  head["include_subfolders"] = include_subfolders;
  head["folders_with_logs"] = folders;
  head["log_folders"] = folders;
  head["log_count"] = static_cast<int64_t>(reports.size());
  head["active_log_count"] = static_cast<int64_t>(reports.size()) - duplicates;
  head["duplicate_log_count"] = static_cast<int64_t>(duplicates);
  head["image_metadata_cache_rows"] = image_metadata_rows;
  head["nights"] = nights_json(nights);

  std::vector<StoredReportPlace> places;
  replace_file(out_dir / REPORT_CACHE, [&](std::ostream& out) {
    places = write_analysis(out, head, reports, report_done);
  });
  write_analysis_index(out_dir, places);
  replace_file(out_dir / SUMMARY_CSV, [&](std::ostream& out) { write_summary(out, reports); });
}

}  // namespace kessalo
