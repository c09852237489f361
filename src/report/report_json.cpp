/*
 * Converts reports to and from the JSON of the analysis file and builds the JSON of the nights.
 * Reading fills a Report from one parsed object and sets aside the keys it does not know, which
 * writing then adds at the end. Writing appends text in a fixed order: small fields go through
 * temporary JSON objects, while category counts and exposures are appended piece by piece, so a
 * large report never exists as one tree. Reader and writer share no table of keys, so a key
 * changed in one has to be changed in the other and in kKnownKeys.
 */
#include "report/report_json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "analysis/exposures.h"

namespace kessalo {

namespace {

// Text handed on at a time while a report's exposures are written.
constexpr size_t kPieceBytes = 1 << 20;
// A stored sum above this would not fit in microseconds; it can only come
// from an edited file.
constexpr double kMaxStoredSeconds = 9e12;

// Every key a stored report may hold that is read into a field.
constexpr std::array<std::string_view, 32> kKnownKeys = {
    "path",           "relpath",         "group",           "size",
    "mtime",          "session_date",    "session_time",    "version",
    "filename_month", "first_timestamp", "last_timestamp",  "line_count",
    "parsed_records", "unreadable",      "status",          "severity",
    "level_counts",   "category_counts", "info_problem_total", "issue_total",
    "examples",       "successful_exposures", "integration", "entries_limited",
    "is_duplicate",   "duplicate_of",    "source_log_href", "source_log_name",
    "source_log_relpath", "entry_count", "entries", "night_events"};

Counter counter_from_json(const Json& mapping) {
  Counter counter;
  if (!mapping.is_object()) return counter;
  for (auto it = mapping.begin(); it != mapping.end(); ++it) {
    // Appends directly instead of merging by name, since the keys of a JSON object are distinct.
    // No lower bound is applied to the count; shown_category_counts later leaves out whatever is
    // not above 0.
    counter.items.emplace_back(it.key(), int_of(*it));
  }
  return counter;
}

Json counter_json(const Counter& counter) {
  Json out = Json::object();
  // Whatever changes in this form must change in append_counter too, which writes the same object
  // as text.
  for (const auto& [name, count] : counter.items) out[name] = count;
  return out;
}

IssueExample example_from_json(const Json& item) {
  IssueExample example;
  example.line_number = int_of(item, "line_number");
  example.timestamp = text_of(item, "timestamp");
  example.level = text_of(item, "level");
  example.source = text_of(item, "source");
  example.member = text_of(item, "member");
  example.message = text_of(item, "message");
  example.category = text_of(item, "category");
  // Context lines keep their stored order, and each item yields one line, so the number of lines
  // stays the same.
  for (const Json& line : list_of(item, "context")) example.context.push_back(text_of(line));
  return example;
}

// The keys here are the ones example_from_json looks up; a renamed key would no longer be found in
// files already stored.
Json example_json(const IssueExample& example) {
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

std::vector<CategoryExamples> examples_from_json(const Json& mapping) {
  std::vector<CategoryExamples> groups;
  if (!mapping.is_object()) return groups;
  for (auto it = mapping.begin(); it != mapping.end(); ++it) {
    CategoryExamples group{.category = it.key(), .examples = {}};
    // A category whose value is not a list still gets a group, only without examples, so its name
    // and its place in the order are kept.
    if (it->is_array()) {
      for (const Json& item : *it) group.examples.push_back(example_from_json(item));
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

LogEntry entry_from_json(const Json& item) {
  // The keys come from row_field rather than being spelled out here, so the names of the row
  // fields are defined in one place.
  auto text = [&item](RowField field) { return text_of(item, row_field(field)); };
  return LogEntry{.line_number = int_of(item, row_field(RowField::line_number)),
                  .timestamp = text(RowField::timestamp),
                  .level = text(RowField::level),
                  .source = text(RowField::source),
                  .member = text(RowField::member),
                  .code_line = text(RowField::code_line),
                  .message = text(RowField::message),
                  .raw = text(RowField::raw),
                  .category = text(RowField::category),
                  .is_problem = flag_of(item, row_field(RowField::is_problem))};
}

// A compacted exposure as the analysis file stores it: timestamp, path,
// content, the eight exposure values, message_count, metadata_source.
Json compacted_exposure_json(const ExposureRecord& exposure) {
  // stored_exposure reads this form back. Two keys differ from their fields: "filter" holds
  // filter_name and "bin" holds binning. The line number is not written, though the reader accepts
  // one.
  Json out = Json::object();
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
  // These three are written only when the log gave a value, so an exposure without them takes no
  // space for empty texts.
  if (!exposure.hfr.empty()) out["hfr"] = exposure.hfr;
  if (!exposure.stars.empty()) out["stars"] = exposure.stars;
  if (!exposure.target.empty()) out["target"] = exposure.target;
  return out;
}

// {"counts": {kind: n, ...}, "events": [{"line_number", "timestamp", "kind",
// "detail", "value"}, ...], "problems": [{"night", "category", "count"}, ...],
// "error_minutes": [[night, minute, count], ...]}; counts of 0 are left out.
Json night_log_json(const NightLog& log) {
  Json counts = Json::object();
  for (size_t i = 0; i < NIGHT_EVENT_KINDS; ++i) {
    if (log.counts[i] != 0) {
      // Kinds are stored by name, here and in the events below, so the order of the enum can
      // change without changing the meaning of files already written.
      counts[std::string(night_event_name(static_cast<NightEventKind>(i)))] = log.counts[i];
    }
  }
  Json events = Json::array();
  for (const NightEvent& event : log.events) {
    Json item = Json::object();
    item["line_number"] = event.line_number;
    item["timestamp"] = event.timestamp;
    item["kind"] = night_event_name(event.kind);
    item["detail"] = event.detail;
    item["value"] = event.value;
    events.push_back(std::move(item));
  }
  Json problems = Json::array();
  for (const NightProblemCount& problem : log.problems) {
    Json item = Json::object();
    item["night"] = problem.night;
    item["category"] = problem.category;
    item["count"] = problem.count;
    problems.push_back(std::move(item));
  }
  Json error_minutes = Json::array();
  for (const NightErrorMinute& minute : log.error_minutes) {
    // A bare array of three keeps this long list small. The reader accepts exactly three items, so
    // a fourth would make it skip every entry.
    error_minutes.push_back(Json::array({minute.night, minute.minute, minute.count}));
  }
  Json out = Json::object();
  out["counts"] = std::move(counts);
  out["events"] = std::move(events);
  out["problems"] = std::move(problems);
  out["error_minutes"] = std::move(error_minutes);
  return out;
}

// Items of an unknown kind are skipped; counts are never below the number
// of kept events of their kind.
NightLog night_log_from_json(const Json& stored) {
  NightLog log;
  const Json& counts = mapping_of(stored, "counts");
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (const auto kind = night_event_kind(it.key())) {
      // Negative counts can only come from a damaged or edited file and are raised to 0.
      log.counts[static_cast<size_t>(*kind)] = std::max<int64_t>(int_of(*it), 0);
    }
  }
  std::array<int64_t, NIGHT_EVENT_KINDS> kept{};
  for (const Json& item : list_of(stored, "events")) {
    const auto kind = night_event_kind(text_of(item, "kind"));
    // Events beyond the limit are skipped before they are counted in kept, so kept matches the
    // events actually held.
    if (!kind || log.events.size() >= NIGHT_EVENT_LIMIT) continue;
    ++kept[static_cast<size_t>(*kind)];
    log.events.push_back(NightEvent{.line_number = int_of(item, "line_number"),
                                    .timestamp = text_of(item, "timestamp"),
                                    .kind = *kind,
                                    .detail = text_of(item, "detail"),
                                    .value = text_of(item, "value")});
  }
  // A stored count of 2 with 5 kept events becomes 5, while a stored 12 with 5 kept events stays
  // 12 and so still tells that more happened than the list shows.
  for (size_t i = 0; i < NIGHT_EVENT_KINDS; ++i) log.counts[i] = std::max(log.counts[i], kept[i]);
  for (const Json& item : list_of(stored, "problems")) {
    const int64_t count = int_of(item, "count");
    if (count <= 0) continue;
    log.problems.push_back(
        {text_of(item, "night"), text_of(item, "category"), count});
  }
  for (const Json& item : list_of(stored, "error_minutes")) {
    // The order of the tests matters: the type and the size must be known before item[0] is
    // touched, because indexing past the end of a constant JSON array is undefined.
    if (!item.is_array() || item.size() != 3 || !item[0].is_string() ||
        log.error_minutes.size() >= NIGHT_EVENT_LIMIT) {
      continue;
    }
    const int64_t minute = int_of(item[1]);
    const int64_t count = int_of(item[2]);
    // The range is checked on the 64-bit value, before the cast to int32_t could cut it. A day has
    // 1440 minutes, so 1439 is the last one accepted.
    if (minute < 0 || minute >= 24 * 60 || count <= 0) continue;
    log.error_minutes.push_back(
        {item[0].get<std::string>(), static_cast<int32_t>(minute), count});
  }
  return log;
}

// The report's fields up to its level counts, in their stored order.
Json leading_fields(const Report& report) {
  // Ends just before the category counts, because append_report_json writes those itself, between
  // this object and the one from middle_fields.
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
  out["status"] = report.status;
  out["severity"] = report.severity;
  out["level_counts"] = counter_json(report.level_counts);
  return out;
}

// The report's fields after its category counts and before its exposures.
Json middle_fields(const Report& report) {
  Json out = Json::object();
  out["info_problem_total"] = report.info_problem_total;
  out["issue_total"] = report.issue_total;
  Json examples = Json::object();
  for (const CategoryExamples& group : report.examples) {
    Json list = Json::array();
    for (const IssueExample& example : group.examples) list.push_back(example_json(example));
    // Assigning by category name means that of two groups with the same name only the later one
    // would be stored; groups read by examples_from_json have distinct names.
    examples[group.category] = std::move(list);
  }
  out["examples"] = std::move(examples);
  if (!report.night_log.empty()) out["night_events"] = night_log_json(report.night_log);
  return out;
}

// The report's fields after its exposures and their summary.
Json trailing_fields(const Report& report) {
  Json out = Json::object();
  out["entries_limited"] = report.entries_limited;
  out["is_duplicate"] = report.is_duplicate;
  // The key is left out rather than written empty, because report_from_json sets duplicate_of as
  // soon as the key exists.
  if (report.duplicate_of) out["duplicate_of"] = *report.duplicate_of;
  if (report.log_file) {
    out["source_log_href"] = report.log_file->href;
    out["source_log_name"] = report.log_file->name;
    out["source_log_relpath"] = report.log_file->relpath;
  }
  // Only the number of rows is stored; entry_count gives it whether the rows are held, lie in a
  // row file or were only counted.
  out["entry_count"] = report.entry_count();
  // Unknown keys never name a key written above (report_from_json keeps
  // only keys it does not read).
  for (const UnknownKey& unknown : report.unknown_keys) {
    // The kept text is parsed again so that the value is written as JSON in the style of this
    // file, not as a quoted string. The last argument turns off exceptions for text that does not
    // parse.
    out[unknown.key] = Json::parse(unknown.json, nullptr, false);
  }
  return out;
}

// The start of the next member of an object at `depth`: its key and ": ".
void append_member_key(std::string& out, std::string_view key, const JsonStyle& style, int depth,
                       bool& first) {
  // A negative indent means everything on one line, where the comma needs a space after it. With
  // line breaks that space would be left trailing at the end of the line.
  if (!first) out += style.indent < 0 ? ", " : ",";
  first = false;
  append_json_line_start(out, style, depth + 1);
  append_json_string(out, key);
  out += ": ";
}

// The caller's `first` carries over from call to call, so the members of several objects join into
// a single one with commas in the right places. Braces are left to the caller.
void append_members(std::string& out, const Json& members, const JsonStyle& style, int depth,
                    bool& first) {
  for (auto it = members.begin(); it != members.end(); ++it) {
    append_member_key(out, it.key(), style, depth, first);
    append_json(out, *it, style, depth + 1);
  }
}

// `counter` as append_json writes counter_json(counter), without building
// that object: a stored report may hold hundreds of thousands of names.
void append_counter(std::string& out, const Counter& counter, const JsonStyle& style,
                    int depth) {
  // An empty counter gets no line break between its braces, unlike the general path below, which
  // starts a new line before the closing one.
  if (counter.items.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [name, count] : counter.items) {
    // In the one-line style the names a and b with counts 1 and 2 come out as {"a": 1, "b": 2}:
    // the first call writes no comma, the second does.
    append_member_key(out, name, style, depth, first);
    fmt::format_to(std::back_inserter(out), "{}", count);
  }
  append_json_line_start(out, style, depth);
  out += '}';
}

}  // namespace

ExposureRecord stored_exposure(const Json& exposure) {
  ExposureRecord record;
  record.timestamp = text_of(exposure, "timestamp");
  record.path = text_of(exposure, "path");
  record.content = text_of(exposure, "content");
  record.exposure = text_of(exposure, "exposure");
  record.filter_name = text_of(exposure, "filter");
  record.gain = text_of(exposure, "gain");
  record.offset = text_of(exposure, "offset");
  record.binning = text_of(exposure, "bin");
  record.width = text_of(exposure, "width");
  record.height = text_of(exposure, "height");
  record.frame_type = text_of(exposure, "frame_type");
  record.metadata_source = text_of(exposure, "metadata_source");
  record.line_number = int_of(exposure, "line_number");
  record.message_count = int_of(exposure, "message_count");
  record.hfr = text_of(exposure, "hfr");
  record.stars = text_of(exposure, "stars");
  record.target = text_of(exposure, "target");
  // An exposure stored without a source counts as read from the log itself.
  if (record.metadata_source.empty()) record.metadata_source = "log";
  // The frame type is worked out from the path and the content, so both must have been read by
  // now. A stored frame type is kept as it is.
  if (record.frame_type.empty()) {
    record.frame_type = std::string(extract_frame_type_from_text({record.path, record.content}));
  }
  return record;
}

Report report_from_json(const Json& stored) {
  Report report;
  // Anything but an object gives a report with default values instead of an error, so one damaged
  // item does not stop the reading of the others.
  if (!stored.is_object()) return report;
  report.path = text_of(stored, "path");
  report.relpath = text_of(stored, "relpath");
  report.group = text_of(stored, "group");
  const Json* size = find_key(stored, "size");
  // A missing size, a text or a fraction such as 12.5 becomes -1, which keeps the report out of
  // the comparison in mark_duplicates.
  report.size = size && size->is_number_integer() ? int_of(*size) : -1;
  report.mtime = text_of(stored, "mtime");
  report.session_date = text_of(stored, "session_date");
  report.session_time = text_of(stored, "session_time");
  report.version = text_of(stored, "version");
  report.filename_month = text_of(stored, "filename_month");
  report.first_timestamp = text_of(stored, "first_timestamp");
  report.last_timestamp = text_of(stored, "last_timestamp");
  report.line_count = int_of(stored, "line_count");
  report.parsed_records = int_of(stored, "parsed_records");
  report.unreadable = text_of(stored, "unreadable");
  report.status = text_of(stored, "status");
  report.severity = text_of(stored, "severity");
  report.level_counts = counter_from_json(mapping_of(stored, "level_counts"));
  report.category_counts = counter_from_json(mapping_of(stored, "category_counts"));
  report.info_problem_total = int_of(stored, "info_problem_total");
  report.issue_total = int_of(stored, "issue_total");
  report.examples = examples_from_json(mapping_of(stored, "examples"));
  report.night_log = night_log_from_json(mapping_of(stored, "night_events"));
  for (const Json& item : list_of(stored, "successful_exposures")) {
    // Items that are not objects are skipped, as they would otherwise turn into blank exposures
    // and be counted as images.
    if (item.is_object()) report.exposures.held.push_back(stored_exposure(item));
  }
  // Rows are taken over when a stored report has them, but append_report_json does not write them
  // back.
  for (const Json& item : list_of(stored, "entries")) {
    report.entries.push_back(entry_from_json(item));
  }
  report.integration = integration_from_json(list_of(stored, "integration"));
  report.entries_limited = flag_of(stored, "entries_limited");
  report.is_duplicate = flag_of(stored, "is_duplicate");
  if (find_key(stored, "duplicate_of")) report.duplicate_of = text_of(stored, "duplicate_of");
  // One of the three keys is enough to make a link; log_file stays unset only when none of them
  // exists, and trailing_fields then writes none.
  if (find_key(stored, "source_log_href") || find_key(stored, "source_log_name") ||
      find_key(stored, "source_log_relpath")) {
    report.log_file = LogFileLink{.href = text_of(stored, "source_log_href"),
                                  .name = text_of(stored, "source_log_name"),
                                  .relpath = text_of(stored, "source_log_relpath")};
  }
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    const std::string& key = it.key();
    // Each key read above must be in kKnownKeys. One that is not would also be kept as unknown,
    // and trailing_fields would write it a second time. Keys that begin with an underscore are
    // dropped and do not reach the next file.
    if (key.starts_with('_') ||
        std::find(kKnownKeys.begin(), kKnownKeys.end(), key) != kKnownKeys.end()) {
      continue;
    }
    // Dumped compactly, with invalid UTF-8 replaced instead of raising an exception, so a broken
    // text in an unknown key cannot make the whole report unreadable.
    report.unknown_keys.push_back(
        {.key = key, .json = it->dump(-1, ' ', false, Json::error_handler_t::replace)});
  }
  return report;
}

// Appends one object to `out`, whose own braces sit at `depth`. Should reading the exposures
// throw, `out` is left with an unfinished object, and earlier pieces may already have been handed
// to `flush`.
void append_report_json(std::string& out, const Report& report, const JsonStyle& style,
                        int depth, const std::function<void(std::string&)>& flush) {
  const bool one_line = style.indent < 0;
  bool first = true;
  out += '{';
  append_members(out, leading_fields(report), style, depth, first);
  append_member_key(out, "category_counts", style, depth, first);
  append_counter(out, report.category_counts, style, depth + 1);
  append_members(out, middle_fields(report), style, depth, first);
  append_member_key(out, "successful_exposures", style, depth, first);
  bool any = false;
  for_each_exposure(report.exposures, [&](ExposureRecord& exposure) {
    // The opening bracket is written with the first exposure, since the number of exposures is not
    // known beforehand; with none at all, the code after the loop writes an empty list.
    out += any ? (one_line ? ", " : ",") : "[";
    any = true;
    // The report's members stand at depth + 1, so the items of this list stand one level deeper.
    append_json_line_start(out, style, depth + 2);
    append_json(out, compacted_exposure_json(exposure), style, depth + 2);
    // Keeps memory bounded for logs with many images: once 1,048,576 bytes have gathered, they are
    // handed on between two exposures. `flush` is expected to empty the text, as it would
    // otherwise be called again after every further exposure. What remains at the end stays in
    // `out` for the caller.
    if (flush && out.size() >= kPieceBytes) flush(out);
  });
  if (any) {
    append_json_line_start(out, style, depth + 1);
    out += ']';
  } else {
    out += "[]";
  }
  // Wrapped in an object with one member, so that append_members writes the key and the comma like
  // those of the other fields.
  Json integration = Json::object();
  integration["integration"] = integration_json(report.integration);
  append_members(out, integration, style, depth, first);
  append_members(out, trailing_fields(report), style, depth, first);
  append_json_line_start(out, style, depth);
  out += '}';
}

namespace {

void put_place(Json& out, const NightPlace& place) {
  out["time"] = place.timestamp;
  out["log"] = place.relpath;
  out["line"] = place.line_number;
}

}  // namespace

Json nights_json(std::span<const Night> nights) {
  Json list = Json::array();
  for (const Night& night : nights) {
    Json item = Json::object();
    item["date"] = night.date;
    item["first_time"] = night.first_time;
    item["last_time"] = night.last_time;
    item["logs"] = night.logs;
    item["targets"] = night.targets;
    item["lights"] = integration_json(night.lights);
    Json ending = Json::object();
    ending["kind"] = night_ending_name(night.ending);
    put_place(ending, night.ending_place);
    ending["instruction"] = night.ending_instruction;
    item["ending"] = std::move(ending);
    Json runs = Json::array();
    for (const AutofocusRun& run : night.autofocus_runs) {
      Json entry = Json::object();
      put_place(entry, run.start);
      // An empty outcome is written as it is and means that the log told none, which is different
      // from "failed".
      entry["outcome"] = run.outcome;
      entry["initial_position"] = run.initial_position;
      entry["final_position"] = run.final_position;
      runs.push_back(std::move(entry));
    }
    item["autofocus_runs"] = std::move(runs);
    Json flips = Json::array();
    for (const MeridianFlip& flip : night.flips) {
      Json entry = Json::object();
      put_place(entry, flip.start);
      entry["outcome"] = flip.outcome;
      entry["recenter_failed"] = flip.recenter_failed;
      flips.push_back(std::move(entry));
    }
    item["meridian_flips"] = std::move(flips);
    item["problems"] = counter_json(night.problems);
    item["platesolves_ok"] = night.platesolves_ok;
    item["platesolves_failed"] = night.platesolves_failed;
    Json safety = Json::array();
    // Each change of the safety state becomes an entry of its own; a true value means that
    // conditions became safe at that place.
    for (const auto& [place, safe] : night.safety) {
      Json entry = Json::object();
      put_place(entry, place);
      entry["safe"] = safe;
      safety.push_back(std::move(entry));
    }
    item["safety"] = std::move(safety);
    item["events_limited"] = night.events_limited;
    list.push_back(std::move(item));
  }
  return list;
}

Json integration_json(const IntegrationSummary& summary) {
  Json list = Json::array();
  // The groups are pointers into `summary`, given in the order integration_groups chooses, so the
  // summary must stay unchanged during the loop.
  for (const auto* group : integration_groups(summary)) {
    const auto& [key, figures] = *group;
    Json item = Json::object();
    item["night"] = key.night;
    item["target"] = key.target;
    item["frame_type"] = key.frame_type;
    item["filter"] = key.filter;
    item["images"] = figures.images;
    // The cast comes before the division, so fractions survive: 90,500,000 microseconds are stored
    // as 90.5 seconds.
    item["seconds"] = static_cast<double>(figures.microseconds) / INTEGRATION_MICROSECONDS;
    item["untimed"] = figures.untimed;
    list.push_back(std::move(item));
  }
  return list;
}

IntegrationSummary integration_from_json(const Json& list) {
  IntegrationSummary summary;
  if (!list.is_array()) return summary;
  for (const Json& item : list) {
    if (!item.is_object()) continue;
    const Json* seconds = find_key(item, "seconds");
    double value = seconds && seconds->is_number() ? seconds->get<double>() : 0.0;
    // Written as a negated range so that NaN fails it too, since every comparison with NaN is
    // false. At the upper bound, 9e12 seconds make 9e18 microseconds, just below the int64_t limit
    // of about 9.22e18. A rejected time becomes 0, but the images of the item still count.
    if (!(value >= 0 && value <= kMaxStoredSeconds)) value = 0;
    IntegrationKey key{.night = text_of(item, "night"),
                       .target = text_of(item, "target"),
                       .frame_type = text_of(item, "frame_type"),
                       .filter = text_of(item, "filter")};
    // Items with the same key are added together instead of the last one winning. Rounding
    // restores whole microseconds, where cutting off could lose one whenever a decimal fraction
    // has no exact double.
    add_integration_figures(
        summary[std::move(key)],
        {.images = std::max<int64_t>(int_of(item, "images"), 0),
         .untimed = std::max<int64_t>(int_of(item, "untimed"), 0),
         .microseconds = std::llround(value * INTEGRATION_MICROSECONDS)});
  }
  return summary;
}

}  // namespace kessalo
