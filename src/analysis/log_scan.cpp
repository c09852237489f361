#include "analysis/log_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "analysis/categories.h"
#include "analysis/exposures.h"
#include "analysis/fits_cache.h"
#include "analysis/line_reader.h"
#include "analysis/log_patterns.h"
#include "base/local_time.h"
#include "base/regex.h"
#include "base/simd.h"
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_stamp_char(char c) { return is_digit(c) || c == ':' || c == '.'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Bit k set where block[k] passes `test`; reads block[0, 16).
template <bool (*test)(char)>
unsigned block_mask(const char* block) {
  unsigned mask = 0;
  for (unsigned k = 0; k < 16; ++k) {
    if (test(block[k])) mask |= 1u << k;
  }
  return mask;
}

#if KESSALO_SSE2
__m128i load_block(const char* block) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
}

// Where block[k] lies in [low, high]; both bounds are below 0x7F, so the
// signed comparisons leave bytes above 0x7F out.
__m128i in_range(__m128i block, char low, char high) {
  return _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(static_cast<char>(low - 1))),
                       _mm_cmplt_epi8(block, _mm_set1_epi8(static_cast<char>(high + 1))));
}

template <>
unsigned block_mask<is_stamp_char>(const char* block) {
  const __m128i v = load_block(block);
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(in_range(v, '0', '9'), _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')),
                                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('.'))))));
}

template <>
unsigned block_mask<is_upper>(const char* block) {
  return static_cast<unsigned>(_mm_movemask_epi8(in_range(load_block(block), 'A', 'Z')));
}
#endif

// True when every byte of line[from, to) passes `test`, sixteen bytes at a
// time where the line has them.
template <bool (*test)(char)>
bool all_bytes(std::string_view line, size_t from, size_t to) {
  size_t i = from;
  for (; i < to && i + 16 <= line.size(); i += 16) {
    const unsigned wanted = to - i >= 16 ? 0xFFFFu : (1u << (to - i)) - 1;
    if ((block_mask<test>(line.data() + i) & wanted) != wanted) return false;
  }
  for (; i < to; ++i) {
    if (!test(line[i])) return false;
  }
  return true;
}

constexpr size_t kRecordBars = 5;

// Positions of the first kRecordBars vertical bars at or after `from`;
// returns how many were found. The fields before the message are short, so
// sixteen bytes are looked at per step rather than one call per bar.
size_t find_bars(std::string_view line, size_t from, std::array<size_t, kRecordBars>& bars) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  size_t found = 0;
  size_t i = from;
#if KESSALO_SSE2
  const __m128i bar = _mm_set1_epi8('|');
  for (; i + 16 <= n; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, bar)));
         mask; mask &= mask - 1) {
      bars[found++] = i + static_cast<size_t>(std::countr_zero(mask));
      if (found == kRecordBars) return found;
    }
  }
#endif
  for (; i < n; ++i) {
    if (p[i] != '|') continue;
    bars[found++] = i;
    if (found == kRecordBars) return found;
  }
  return found;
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
struct LineScan {
  LineScan(LogReport& report, bool capture_entries, const EntrySink* sink = nullptr)
      : report(report), capture_entries(capture_entries), sink(sink) {}

  LogReport& report;
  bool capture_entries;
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
    exposure_frame_type_step(exposure_state, report.successful_exposures, line, line_number);
    if (last_example && !line.empty() && last_example->context.size() < kMaxContextLines) {
      last_example->context.emplace_back(line);
    }
    if (capture_entries) keep_entry(line, nullptr, {}, false);
  }

  void record_line(std::string_view line, const RecordFields& record) {
    last_example = nullptr;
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
    }
    if (capture_entries) keep_entry(line, &record, category, is_problem);
    exposure_detection_step(exposure_state, report.successful_exposures, record, line_number,
                            frame_types);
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

bool parse_record_line(std::string_view line, RecordFields* fields) {
  // Matches exactly what LOG_RECORD_RE (or, for a record without message,
  // LOG_RECORD_WITHOUT_MESSAGE_RE) matches. No field before the message can
  // hold a vertical bar, so the first five bars split the line and only the
  // timestamp and the level need checking. This runs on every line of logs
  // of hundreds of megabytes, where the pattern itself would cost more than
  // the whole rest of the scan; a test holds the two to the same answers.
  const size_t n = line.size();
  const char* p = line.data();
  constexpr size_t kDatePart = 11;  // "dddd-dd-ddT"
  if (n < kDatePart + 1) return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!is_digit(p[i])) return false;
  }
  if (p[4] != '-' || p[7] != '-' || p[10] != 'T') return false;
  std::array<size_t, kRecordBars> bars;
  const size_t found = find_bars(line, kDatePart, bars);
  if (found < kRecordBars - 1) return false;
  const size_t bar1 = bars[0], bar2 = bars[1], bar3 = bars[2], bar4 = bars[3];
  if (bar1 == kDatePart || bar2 == bar1 + 1) return false;
  if (!all_bytes<is_stamp_char>(line, kDatePart, bar1) ||
      !all_bytes<is_upper>(line, bar1 + 1, bar2)) {
    return false;
  }
  if (found < kRecordBars) {
    // N.I.N.A. ends a record after the source line number when it logs an
    // exception without text of its own.
    if (bar4 + 1 == n) return false;
    for (size_t i = bar4 + 1; i < n; ++i) {
      if (!is_digit(p[i])) return false;
    }
    fields->code_line = line.substr(bar4 + 1);
    fields->message = std::string_view();
  } else {
    const size_t bar5 = bars[4];
    fields->code_line = line.substr(bar4 + 1, bar5 - bar4 - 1);
    fields->message = line.substr(bar5 + 1);
  }
  fields->timestamp = line.substr(0, bar1);
  fields->level = line.substr(bar1 + 1, bar2 - bar1 - 1);
  fields->source = line.substr(bar2 + 1, bar3 - bar2 - 1);
  fields->member = line.substr(bar3 + 1, bar4 - bar3 - 1);
  return true;
}

AddedIssue add_issue(LogReport& report, const RecordFields& record, int64_t line_number) {
  std::string text;
  text.reserve(record.level.size() + record.source.size() + record.member.size() +
               record.message.size() + 3);
  text.append(record.level).append(" ").append(record.source).append(" ");
  text.append(record.member).append(" ").append(record.message);
  const CategoryRule& rule = classify_issue(text);
  if (record.level == "INFO") {
    ++report.info_problem_total;
  } else {
    ++report.issue_total;
  }
  report.category_counts.add(rule.name);
  auto group = std::find_if(report.category_examples.begin(), report.category_examples.end(),
                            [&](const CategoryExamples& g) { return g.category == rule.name; });
  if (group == report.category_examples.end()) {
    group = report.category_examples.insert(report.category_examples.end(),
                                            CategoryExamples{std::string(rule.name), {}});
  }
  if (group->examples.size() >= kMaxExamplesPerCategory) return {rule.name, nullptr};
  IssueExample& example = group->examples.emplace_back();
  example.line_number = line_number;
  example.timestamp = record.timestamp;
  example.level = record.level;
  example.source = record.source;
  example.member = record.member;
  example.message = record.message;
  example.category = rule.name;
  return {rule.name, &example};
}

void scan_log_text(std::string_view text, LogReport& report, bool capture_entries) {
  LineScan scan{report, capture_entries};
  try {
    read_lines_from_text(text, [&](std::string_view line) { scan.line(line); });
  } catch (...) {
    report.unreadable = describe_failure(std::current_exception());
  }
}

LogReport scan_log(const std::filesystem::path& log_path,
                   const std::filesystem::path& search_folder, bool capture_entries,
                   const EntrySink& sink) {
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

  LineScan scan{report, capture_entries, sink ? &sink : nullptr};
  try {
    read_lines_from_file(log_path, [&](std::string_view line) { scan.line(line); });
  } catch (...) {
    report.unreadable = describe_failure(std::current_exception());
  }
  return report;
}

}  // namespace kessalo
