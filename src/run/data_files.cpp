#include "run/data_files.h"

#include <algorithm>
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
#include "run/analysis_cache.h"
#include "report/report_figures.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr std::string_view kSummaryHeader = "Datum;Status;Fehler;Warnungen;Hinweise;Pfad;Top-Befunde";
constexpr size_t kTopFindings = 5;
constexpr size_t kFlushBytes = 1024 * 1024;

// The analysis file is written key by key and each report's exposures one
// at a time, handed on in pieces, so that its text never exists as a whole.
// The integration summaries made on the way go to `summaries`, one per
// report.
void write_analysis(std::ostream& out, const Json& head, const std::vector<Json>& reports,
                    std::vector<Json>& summaries, StageCounter& written) {
  const JsonStyle style{.indent = 2, .line_break = platform::line_break()};
  const std::string_view line_break = style.line_break;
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
      summaries.push_back(append_compact_report(
          text, reports[i], style, 2, [&out](std::string& piece) { flush_text(out, piece); }));
      if (text.size() >= kFlushBytes) flush_text(out, text);
      written.finish_one();
    }
    text += line_break;
    text += "  ]";
  }
  text += line_break;
  text += '}';
  flush_text(out, text);
}

// "name (count)" of the most frequent categories, highest count first; equal
// counts keep their stored order.
std::string top_findings(const Json& report) {
  std::vector<std::pair<std::string, int64_t>> counts;
  const Json& categories = mapping_of(report, "category_counts");
  for (auto it = categories.begin(); it != categories.end(); ++it) {
    counts.emplace_back(it.key(), int_of(*it));
  }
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

// The summary is meant for spreadsheets: always LF, German, and fields are
// written as they are, unquoted.
void write_summary(std::ostream& out, const std::vector<Json>& reports) {
  std::string text(kSummaryHeader);
  text += '\n';
  for (const Json* report : newest_first(reports)) {
    const LogCounts counts = counts_for(*report);
    fmt::format_to(std::back_inserter(text), "{};{};{};{};{};{};{}\n", date_value(*report),
                   clean_text(status_for(*report).word), counts.errors, counts.warnings,
                   counts.hints, clean_text(text_of(*report, "relpath")), top_findings(*report));
  }
  flush_text(out, text);
}

int64_t refresh_image_metadata(const std::vector<Json>& reports,
                               const StageCallback& stage_progress) {
  // Each report counts twice: the refresh passes over the images twice.
  StageCounter passes(stage_progress, RunStage::database,
                      2 * static_cast<int64_t>(reports.size()));
  // The database only speeds up later runs and previews; the report does not
  // depend on it.
  try {
    return cache_image_metadata_from_reports(reports, [&passes] { passes.finish_one(); });
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::vector<Json> save_data(const std::vector<Json>& reports,
                            const std::filesystem::path& out_dir,
                            const std::filesystem::path& root, bool include_subfolders,
                            const StageCallback& stage_progress) {
  const std::vector<std::string> folders = folders_with_logs(reports);
  const int64_t metadata_rows = refresh_image_metadata(reports, stage_progress);
  const auto duplicates = std::count_if(reports.begin(), reports.end(), [](const Json& report) {
    return flag_of(report, "is_duplicate");
  });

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
  head["image_metadata_cache_rows"] = metadata_rows;

  std::vector<Json> summaries;
  replace_file(out_dir / REPORT_CACHE, [&](std::ostream& out) {
    summaries.clear();
    StageCounter written(stage_progress, RunStage::analysis_file,
                         static_cast<int64_t>(reports.size()));
    write_analysis(out, head, reports, summaries, written);
  });
  replace_file(out_dir / SUMMARY_CSV, [&](std::ostream& out) { write_summary(out, reports); });
  return summaries;
}

}  // namespace kessalo
