// Small reports and page probes shared by the site tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/report.h"

namespace kessalo::testing {

inline constexpr std::string_view kCamera =
    "Kamera nicht verbunden oder Belichtung fehlgeschlagen";
inline constexpr std::string_view kGuider = "PHD2/Guider nicht erreichbar";
inline constexpr std::string_view kScheduler = "Target Scheduler Debug/Status";
inline constexpr std::string_view kDatabase = "Datenbankproblem";

struct LogSpec {
  std::string relpath = {};
  std::string first_timestamp = {};  // its day is the log's date
  int64_t errors = 0;
  int64_t warnings = 0;
  int64_t hints = 0;
  std::vector<std::pair<std::string, int64_t>> categories = {};
  std::string example = {};  // message of the first example of every category
  bool duplicate = false;
  std::string duplicate_of = {};
  int64_t size = 2048;
};

// A report holding the fields that the pages read.
inline Report make_report(const LogSpec& spec) {
  Report report;
  report.path = "C:\\NINA\\Logs\\" + spec.relpath;
  report.relpath = spec.relpath;
  report.group = "NINA";
  report.size = spec.size;
  report.first_timestamp = spec.first_timestamp;
  report.last_timestamp = spec.first_timestamp;
  report.line_count = 40;
  if (spec.errors) report.level_counts.add("ERROR", spec.errors);
  if (spec.warnings) report.level_counts.add("WARNING", spec.warnings);
  for (const auto& [name, count] : spec.categories) {
    report.category_counts.add(name, count);
    report.examples.push_back(
        {name, {IssueExample{.line_number = 7, .message = spec.example}}});
  }
  report.info_problem_total = spec.hints;
  report.is_duplicate = spec.duplicate;
  if (spec.duplicate) report.duplicate_of = spec.duplicate_of;
  return report;
}

// A link to the report's log file as link_log_files makes it.
inline void link_to(Report& report, std::string href) {
  report.log_file = LogFileLink{.href = std::move(href), .name = {}, .relpath = report.relpath};
}

inline size_t count_of(std::string_view text, std::string_view needle) {
  size_t count = 0;
  for (size_t pos = text.find(needle); pos != std::string_view::npos;
       pos = text.find(needle, pos + needle.size())) {
    ++count;
  }
  return count;
}

// The text from the first `start` up to the next `end` (inclusive); empty
// when `start` is missing.
inline std::string slice(std::string_view text, std::string_view start, std::string_view end) {
  const size_t from = text.find(start);
  if (from == std::string_view::npos) return {};
  const size_t to = text.find(end, from + start.size());
  return std::string(text.substr(from, to == std::string_view::npos ? std::string_view::npos
                                                                    : to + end.size() - from));
}

// The table rows (from "<tr" to "</tr>") of the first tbody in `page`.
inline std::vector<std::string> body_rows(std::string_view page) {
  // Rows end with the platform's line break; CR LF counts as LF here.
  std::string body = slice(page, "<tbody>", "</tbody></table></div>");
  for (size_t cr = body.find("\r\n"); cr != std::string::npos; cr = body.find("\r\n", cr)) {
    body.erase(cr, 1);
  }
  std::vector<std::string> rows;
  size_t pos = 0;
  while ((pos = body.find("\n<tr", pos)) != std::string::npos) {
    const size_t end = body.find("</tr>\n", pos);
    rows.push_back(body.substr(pos + 1, end + 5 - pos - 1));
    pos = end;
  }
  return rows;
}

}  // namespace kessalo::testing
