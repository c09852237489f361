#include "analysis/log_scan.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "analysis/categories.h"
#include "analysis/exposures.h"
#include "analysis/fits_cache.h"
#include "analysis/line_reader.h"
#include "analysis/log_patterns.h"
#include "analysis/log_status.h"
#include "analysis/night_events.h"
#include "base/local_time.h"
#include "base/regex.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

struct ScanPatterns {
  Regex main_name{MAIN_LOG_NAME_RE, {.caseless = true}};
  Regex ts_name{TS_LOG_NAME_RE, {.caseless = true}};
  Regex problem_info{PROBLEM_INFO_RE, {.caseless = true}};
};

const ScanPatterns& patterns() {
  static const ScanPatterns compiled;
  return compiled;
}

std::string dashed_date(std::string_view digits) {
  return fmt::format("{}-{}-{}", digits.substr(0, 4), digits.substr(4, 2), digits.substr(6, 2));
}

std::string coloned_time(std::string_view digits) {
  return fmt::format("{}:{}:{}", digits.substr(0, 2), digits.substr(2, 2), digits.substr(4, 2));
}

// "kind: description" for the `unreadable` text of a report.
std::string describe_failure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    return fmt::format("FileError: {}", error.what());
  } catch (const std::exception& error) {
    return fmt::format("ScanError: {}", error.what());
  } catch (...) {
    return "ScanError: unknown failure";
  }
}

// The loop's state besides the report.
// What the loop does besides the report.
enum class LineMode {
  report,          // the report alone
  rows_counted,    // the report as with rows, which are only counted (line_count)
  rows_kept,       // the report and a row per line
  rows_only,       // a row per line and nothing else
};

struct LineScan {
  LineScan(LogReport& scanned, LineMode line_mode, const EntrySink* row_sink = nullptr)
      : report(scanned),
        capture_entries(line_mode != LineMode::report),
        rows_only(line_mode == LineMode::rows_only),
        keep_rows(line_mode == LineMode::rows_kept || rows_only),
        sink(row_sink) {}

  LogReport& report;
  // Exposures are followed as for a log scanned with rows.
  bool capture_entries;
  // Only the rows are wanted: saved images and the night's course are
  // passed over, and no image is looked at.
  bool rows_only;
  bool keep_rows;
  // Receives the rows instead of report.entries when set.
  const EntrySink* sink;
  // The most recent problem record while no record line has followed it;
  // null also when its example was not stored (its category was full).
  IssueExample* last_example = nullptr;
  int64_t line_number = 0;
  // Logs scanned without rows fold their exposures per image.
  ExposureScanState exposure_state{.index_images = !capture_entries};
  // The row handed to the sink, reused so that its texts keep their storage
  // from line to line.
  LogEntry sink_entry;
  // Night state: the image quality logged for the next saved image, the
  // active target, and the autofocus run in progress (its focuser moves and
  // its frames' quality belong to it, not to a saved image).
  std::string pending_hfr;
  std::string pending_stars;
  std::string active_target;
  bool in_autofocus = false;
  std::string autofocus_position;

  void night_record(const RecordFields& record, const NightEventMatch& match) {
    switch (match.kind) {
      case NightEventKind::image_quality:
        if (!in_autofocus) {
          pending_hfr.assign(match.value);
          pending_stars.assign(match.detail);
        }
        return;
      case NightEventKind::focuser_move:
        if (in_autofocus) autofocus_position.assign(match.value);
        return;
      case NightEventKind::target_start:
        active_target.assign(match.detail);
        break;
      case NightEventKind::sequence_start:
      case NightEventKind::sequence_end:
        active_target.clear();
        break;
      case NightEventKind::autofocus_start:
        // Both the instruction's start and the engine's start open a run;
        // the engine's line names the position it starts from.
        in_autofocus = true;
        autofocus_position.assign(match.value);
        pending_hfr.clear();
        pending_stars.clear();
        break;
      default:
        break;
    }
    NightEvent event{.line_number = line_number,
                     .timestamp = std::string(record.timestamp),
                     .kind = match.kind,
                     .detail = std::string(match.detail),
                     .value = std::string(match.value)};
    const bool ends_autofocus = match.kind == NightEventKind::autofocus_done ||
                                match.kind == NightEventKind::autofocus_failed ||
                                match.kind == NightEventKind::autofocus_restored;
    if (ends_autofocus) {
      // A finished run names the focuser's last position.
      if (match.kind == NightEventKind::autofocus_done) event.value = autofocus_position;
      in_autofocus = false;
      pending_hfr.clear();
      pending_stars.clear();
    }
    report.night_log.add(std::move(event));
  }

  // The night of the last problem record, kept for the hour it began in:
  // problems come in runs, and the night changes only at noon.
  std::string problem_hour;
  std::string problem_night;

  void count_night_problem(const RecordFields& record, std::string_view category) {
    const std::string_view hour = record.timestamp.substr(0, 13);
    if (hour != problem_hour) {
      problem_hour.assign(hour);
      problem_night = night_of(record.timestamp);
    }
    if (problem_night.empty()) return;
    report.night_log.add_problem(problem_night, category);
    if (is_error_level(record.level)) report.night_log.add_error(problem_night, record.timestamp);
  }

  // A saved image takes the quality logged just before it and the active
  // target. Autofocus frames are never saved, so a saved image also ends an
  // autofocus run whose end the log did not name.
  void image_saved(ExposureRecord& image) {
    in_autofocus = false;
    if (image.hfr.empty() && !pending_hfr.empty()) {
      image.hfr = std::move(pending_hfr);
      image.stars = std::move(pending_stars);
    }
    pending_hfr.clear();
    pending_stars.clear();
    if (image.target.empty()) image.target = active_target;
  }

  void keep_entry(std::string_view raw, const RecordFields* record, std::string_view category,
                  bool is_problem) {
    LogEntry& entry = sink ? sink_entry : report.entries.emplace_back();
    entry.line_number = line_number;
    entry.timestamp.assign(record ? record->timestamp : std::string_view());
    entry.level.assign(record ? record->level : std::string_view());
    entry.source.assign(record ? record->source : std::string_view());
    entry.member.assign(record ? record->member : std::string_view());
    entry.code_line.assign(record ? record->code_line : std::string_view());
    entry.message.assign(record ? record->message : raw);
    entry.raw.assign(raw);
    entry.category.assign(category);
    entry.is_problem = is_problem;
    if (sink) (*sink)(entry);
  }

  void non_record_line(std::string_view line) {
    if (!rows_only) {
      exposure_frame_type_step(exposure_state, report.successful_exposures, line, line_number);
    }
    if (last_example && !line.empty() && last_example->context.size() < kMaxContextLines) {
      last_example->context.emplace_back(line);
    }
    if (keep_rows) keep_entry(line, nullptr, {}, false);
  }

  void record_line(std::string_view line, const RecordFields& record) {
    last_example = nullptr;
    if (rows_only) {
      const bool is_problem = should_capture_issue(record.level, record.message);
      const std::string_view category =
          is_problem ? add_issue(report, record, line_number).category : std::string_view();
      keep_entry(line, &record, category, is_problem);
      return;
    }
    RecordFrameTypes frame_types = exposure_record_frame_type_step(
        exposure_state, report.successful_exposures, record, line_number);
    ++report.parsed_records;
    report.level_counts.add(record.level);
    if (report.first_timestamp.empty()) report.first_timestamp = record.timestamp;
    report.last_timestamp.assign(record.timestamp);
    exposure_metadata_step(exposure_state, report.successful_exposures, record.message,
                           frame_types);
    std::string_view category;
    bool is_problem = should_capture_issue(record.level, record.message);
    if (is_problem) {
      AddedIssue added = add_issue(report, record, line_number);
      last_example = added.stored_example;
      category = added.category;
      count_night_problem(record, category);
    }
    if (keep_rows) keep_entry(line, &record, category, is_problem);
    if (const std::optional<NightEventMatch> night = match_night_event(record.message)) {
      night_record(record, *night);
    }
    if (exposure_detection_step(exposure_state, report.successful_exposures, record, line_number,
                                frame_types)) {
      image_saved(report.successful_exposures[exposure_state.last_record]);
    }
  }

  void line(std::string_view text) {
    report.line_count = ++line_number;
    RecordFields record;
    if (parse_record_line(text, &record)) {
      record_line(text, record);
    } else {
      non_record_line(text);
    }
  }
};

}  // namespace

FilenameValues parse_filename(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const ScanPatterns& p = patterns();
  RegexMatch match;
  FilenameValues values;
  if (p.main_name.search(name, &match)) {
    values.session_date = dashed_date(match[p.main_name.group("date")]);
    values.session_time = coloned_time(match[p.main_name.group("time")]);
    values.version = match[p.main_name.group("version")];
    std::string_view month = match[p.main_name.group("month")];
    if (!month.empty()) {
      values.filename_month = fmt::format("{}-{}", month.substr(0, 4), month.substr(4, 2));
    }
  } else if (p.ts_name.search(name, &match)) {
    values.session_date = dashed_date(match[p.ts_name.group("date")]);
    values.session_time = coloned_time(match[p.ts_name.group("time")]);
    values.version = match[p.ts_name.group("version")];
  }
  return values;
}

std::string relative_log_path(const std::filesystem::path& log_path,
                              const std::filesystem::path& search_folder) {
  std::filesystem::path relative = log_path.lexically_relative(search_folder);
  // A log reached through a link may resolve outside the search folder; it
  // is then named by its file name alone.
  if (relative.empty() || *relative.begin() == "..") relative = log_path.filename();
  std::string text = platform::path_text(relative);
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::string determine_group(const std::filesystem::path& log_path,
                            const std::filesystem::path& search_folder) {
  std::string relative = relative_log_path(log_path, search_folder);
  for (const FolderGroup& group : FOLDER_GROUPS) {
    if (relative.starts_with(group.prefix)) return std::string(group.label);
  }
  return std::string(OTHER_FOLDER_GROUP);
}

bool should_capture_issue(std::string_view level, std::string_view message) {
  if (std::find(ISSUE_LEVELS.begin(), ISSUE_LEVELS.end(), level) != ISSUE_LEVELS.end()) {
    return true;
  }
  if (level != "INFO") return false;
  if (message.find(INFO_ITEMS_FAILED_MARK) != std::string_view::npos) return false;
  return patterns().problem_info.search(message);
}


AddedIssue add_issue(LogReport& report, const RecordFields& record, int64_t line_number) {
  std::string text;
  text.reserve(record.level.size() + record.source.size() + record.member.size() +
               record.message.size() + 3);
  text.append(record.level).append(" ").append(record.source).append(" ");
  text.append(record.member).append(" ").append(record.message);
  const std::string_view category = classify_issue(text).name;
  if (record.level == "INFO") {
    ++report.info_problem_total;
  } else {
    ++report.issue_total;
  }
  report.category_counts.add(category);
  auto group = std::find_if(report.category_examples.begin(), report.category_examples.end(),
                            [&](const CategoryExamples& g) { return g.category == category; });
  if (group == report.category_examples.end()) {
    group = report.category_examples.insert(report.category_examples.end(),
                                            CategoryExamples{std::string(category), {}});
  }
  if (group->examples.size() >= kMaxExamplesPerCategory) return {category, nullptr};
  IssueExample& example = group->examples.emplace_back();
  example.line_number = line_number;
  example.timestamp = record.timestamp;
  example.level = record.level;
  example.source = record.source;
  example.member = record.member;
  example.message = record.message;
  example.category = category;
  return {category, &example};
}

bool scan_log_rows(const std::filesystem::path& log_path, const EntrySink& sink) {
  LogReport report;
  LineScan scan{report, LineMode::rows_only, &sink};
  try {
    read_lines_from_file(log_path, [&](std::string_view line) { scan.line(line); });
  } catch (...) {
    return false;
  }
  return true;
}

void scan_log_text(std::string_view text, LogReport& report, bool capture_entries) {
  LineScan scan{report, capture_entries ? LineMode::rows_kept : LineMode::report};
  try {
    read_lines_from_text(text, [&](std::string_view line) { scan.line(line); });
  } catch (...) {
    report.unreadable = describe_failure(std::current_exception());
  }
}

namespace {

LogReport scan_log_file(const std::filesystem::path& log_path,
                        const std::filesystem::path& search_folder, LineMode mode,
                        const EntrySink* sink) {
  ensure_fits_header_cache();
  LogReport report;
  // A log that vanished since discovery keeps size 0 and no time; opening it
  // below then records why it is unreadable.
  std::error_code error;
  auto size = std::filesystem::file_size(log_path, error);
  report.size = error ? 0 : static_cast<int64_t>(size);
  try {
    report.mtime = file_mtime_text(std::filesystem::last_write_time(log_path));
  } catch (const std::filesystem::filesystem_error&) {
  }
  report.path = platform::path_text(log_path);
  report.relpath = relative_log_path(log_path, search_folder);
  report.group = determine_group(log_path, search_folder);
  FilenameValues names = parse_filename(report.path);
  report.session_date = std::move(names.session_date);
  report.session_time = std::move(names.session_time);
  report.version = std::move(names.version);
  report.filename_month = std::move(names.filename_month);

  LineScan scan{report, mode, sink};
  try {
    read_lines_from_file(log_path, [&](std::string_view line) { scan.line(line); });
  } catch (...) {
    report.unreadable = describe_failure(std::current_exception());
  }
  return report;
}

}  // namespace

LogReport scan_log(const std::filesystem::path& log_path,
                   const std::filesystem::path& search_folder, bool capture_entries,
                   const EntrySink& sink) {
  return scan_log_file(log_path, search_folder,
                       capture_entries ? LineMode::rows_kept : LineMode::report,
                       sink ? &sink : nullptr);
}

LogReport scan_log_counting_rows(const std::filesystem::path& log_path,
                                 const std::filesystem::path& search_folder) {
  return scan_log_file(log_path, search_folder, LineMode::rows_counted, nullptr);
}

}  // namespace kessalo
