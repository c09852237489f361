/*
 * Turns the report of one scanned log into a nested JSON object. report_to_dict writes the plain
 * fields itself and passes counters, examples, entries and exposures to the smaller converters,
 * nesting what they return under its own keys. The converters share no state and only read their
 * argument, so each also works alone. Most keys are literals here, while those of log entries come
 * from the shared row field table.
 */
#include "analysis/report_json.h"

namespace kessalo {

// Starts from an explicit object, so a counter without items gives an empty object and not null.
Json counter_json(const Counter& counter) {
  Json out = Json::object();
  for (const auto& [name, count] : counter.items) out[name] = count;
  return out;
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

Json entry_to_json(const LogEntry& entry) {
  Json out = Json::object();
  out[std::string(row_field(RowField::line_number))] = entry.line_number;
  const auto texts = row_texts(entry);
  // The line number is already written, so the texts start at the second row field: texts[0] goes
  // under ROW_FIELDS[1], texts[1] under ROW_FIELDS[2]. row_texts must therefore keep the order of
  // ROW_FIELDS; a change to one alone would put values under wrong keys.
  for (size_t i = 0; i < texts.size(); ++i) out[std::string(ROW_FIELDS[i + 1])] = *texts[i];
  out[std::string(row_field(RowField::is_problem))] = entry.is_problem;
  return out;
}

// Two keys differ from their fields: filter_name is written as "filter" and binning as "bin".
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
  // Status and severity are derived from the report at this point, not read from stored fields.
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
  out["level_counts"] = counter_json(report.level_counts);
  out["category_counts"] = counter_json(report.category_counts);
  out["info_problem_total"] = report.info_problem_total;
  out["issue_total"] = report.issue_total;
  Json examples = Json::object();
  for (const CategoryExamples& group : report.category_examples) {
    Json list = Json::array();
    for (const IssueExample& example : group.examples) list.push_back(example_to_json(example));
    // Keyed by category, so a second group with the same category would replace the first one's
    // list.
    examples[group.category] = std::move(list);
  }
  out["examples"] = std::move(examples);
  // Created as an array up front, so a report without entries still gives an empty list.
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
