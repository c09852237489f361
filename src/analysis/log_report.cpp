#include "analysis/log_report.h"

#include <algorithm>

#include "analysis/log_status.h"

namespace kessalo {

void Counter::add(std::string_view key, int64_t amount) {
  // Counters hold a handful of keys (level words, categories); most calls
  // repeat one of the first few, so a linear search is the fast choice.
  for (auto& [name, count] : items) {
    if (name == key) {
      count += amount;
      return;
    }
  }
  items.emplace_back(std::string(key), amount);
}

int64_t Counter::get(std::string_view key) const {
  for (const auto& [name, count] : items) {
    if (name == key) return count;
  }
  return 0;
}

Json Counter::to_json() const {
  Json out = Json::object();
  for (const auto& [name, count] : items) out[name] = count;
  return out;
}

std::pair<std::string, std::string> row_status(const LogReport& report) {
  int64_t errors = 0;
  for (std::string_view level : ERROR_LEVELS) errors += report.level_counts.get(level);
  int64_t warnings = 0;
  for (std::string_view level : WARNING_LEVELS) warnings += report.level_counts.get(level);
  const StatusPair status = log_status(
      {.unreadable = !report.unreadable.empty(),
       .has_category =
           [&report](std::string_view name) { return report.category_counts.get(name) > 0; },
       .counts = {errors, warnings, report.info_problem_total}});
  return {std::string(status.word), std::string(status.status_class)};
}

Json example_to_json(const IssueExample& example) {
  Json out = Json::object();
  out["line_number"] = example.line_number;
  out["timestamp"] = example.timestamp;
  out["level"] = example.level;
  out["source"] = example.source;
  out["member"] = example.member;
  out["message"] = example.message;
  out["category"] = example.category;
  out["context"] = example.context;
  return out;
}

std::array<const std::string*, 8> row_texts(const LogEntry& entry) {
  return {&entry.timestamp, &entry.level, &entry.source, &entry.member,
          &entry.code_line, &entry.message, &entry.raw,   &entry.category};
}

Json entry_to_json(const LogEntry& entry) {
  Json out = Json::object();
  out[std::string(row_field(RowField::line_number))] = entry.line_number;
  const auto texts = row_texts(entry);
  for (size_t i = 0; i < texts.size(); ++i) out[std::string(ROW_FIELDS[i + 1])] = *texts[i];
  out[std::string(row_field(RowField::is_problem))] = entry.is_problem;
  return out;
}

Json exposure_to_json(const ExposureRecord& exposure) {
  Json out = Json::object();
  out["line_number"] = exposure.line_number;
  out["timestamp"] = exposure.timestamp;
  out["path"] = exposure.path;
  out["content"] = exposure.content;
  out["exposure"] = exposure.exposure;
  out["filter"] = exposure.filter_name;
  out["gain"] = exposure.gain;
  out["offset"] = exposure.offset;
  out["bin"] = exposure.binning;
  out["width"] = exposure.width;
  out["height"] = exposure.height;
  out["frame_type"] = exposure.frame_type;
  out["message_count"] = exposure.message_count;
  out["metadata_source"] = exposure.metadata_source;
  return out;
}

Json report_to_dict(const LogReport& report) {
  auto [status, severity] = row_status(report);
  Json out = Json::object();
  out["path"] = report.path;
  out["relpath"] = report.relpath;
  out["group"] = report.group;
  out["size"] = report.size;
  out["mtime"] = report.mtime;
  out["session_date"] = report.session_date;
  out["session_time"] = report.session_time;
  out["version"] = report.version;
  out["filename_month"] = report.filename_month;
  out["first_timestamp"] = report.first_timestamp;
  out["last_timestamp"] = report.last_timestamp;
  out["line_count"] = report.line_count;
  out["parsed_records"] = report.parsed_records;
  out["unreadable"] = report.unreadable;
  out["status"] = status;
  out["severity"] = severity;
  out["level_counts"] = report.level_counts.to_json();
  out["category_counts"] = report.category_counts.to_json();
  out["info_problem_total"] = report.info_problem_total;
  out["issue_total"] = report.issue_total;
  Json examples = Json::object();
  for (const CategoryExamples& group : report.category_examples) {
    Json list = Json::array();
    for (const IssueExample& example : group.examples) list.push_back(example_to_json(example));
    examples[group.category] = std::move(list);
  }
  out["examples"] = std::move(examples);
  Json entries = Json::array();
  for (const LogEntry& entry : report.entries) entries.push_back(entry_to_json(entry));
  out["entries"] = std::move(entries);
  Json exposures = Json::array();
  for (const ExposureRecord& exposure : report.successful_exposures) {
    exposures.push_back(exposure_to_json(exposure));
  }
  out["successful_exposures"] = std::move(exposures);
  return out;
}

}  // namespace kessalo
