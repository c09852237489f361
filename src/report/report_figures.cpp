/*
 * Works out the figures that the writers share, straight from the fields of each report.
 * Newest-first sorting rests on one text key per report, and the category statistics use that same
 * order for their lists of logs. Results that hold pointers refer to the caller's reports, so that
 * list must neither move nor shrink while they are in use. Duplicates have to be marked before
 * status_for and category_stats run, because both read is_duplicate.
 */
#include "report/report_figures.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <set>
#include <numeric>
#include <tuple>
#include <utility>

#include "analysis/categories.h"
#include "base/calendar_day.h"
#include "base/saturating.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

template <size_t N>
int64_t sum_of(const Counter& counts, const std::array<std::string_view, N>& keys) {
  int64_t sum = 0;
  // Saturating addition matters for counts read from a stored file: two values near the int64_t
  // limit stay at the limit instead of overflowing, which would be undefined behaviour.
  for (std::string_view key : keys) sum = saturating_add(sum, counts.get(key));
  return sum;
}

// Computes every key once and sorts indices, so that the sort costs no
// further text copies.
std::vector<size_t> newest_first_order(std::span<const Report* const> reports) {
  std::vector<NewestKey> keys;
  keys.reserve(reports.size());
  for (const Report* report : reports) keys.push_back(sort_key_newest(*report));
  std::vector<size_t> order(reports.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&keys](size_t a, size_t b) { return keys[a] > keys[b]; });
  return order;
}

using DuplicateKey =
    std::tuple<int64_t, int64_t, int64_t, std::string, std::string, std::string>;

}  // namespace

std::string date_value(const Report& report) {
  if (!report.first_timestamp.empty()) {
    const std::string_view day = utf8_prefix(report.first_timestamp, 10);
    const auto parsed = parse_iso_day(day);
    constexpr std::chrono::sys_days kFirstLogDay{std::chrono::year(1970) / 1 / 1};
    // The impossible day is still returned when there is no session date to replace it: 0001-01-01
    // stays as it is with an empty session_date, but gives way to a session_date of 2024-03-05.
    if ((parsed && *parsed >= kFirstLogDay) || report.session_date.empty()) {
      return std::string(day);
    }
  }
  if (!report.session_date.empty()) return report.session_date;
  return std::string(utf8_prefix(report.mtime, 10));
}

std::string time_value_from_ts(std::string_view timestamp) {
  const size_t t = timestamp.find('T');
  if (t == std::string_view::npos) return {};
  // For 2024-03-05T21:14:07.1234 the text after the T is cut to 21:14:07, which drops the
  // fraction.
  return std::string(utf8_prefix(timestamp.substr(t + 1), 8));
}

NewestKey sort_key_newest(const Report& report) {
  // Texts compare by bytes, so a log known only by the date 2024-03-05 ranks as older than one
  // starting at 2024-03-05T21:00:00: a prefix sorts before the longer text.
  const std::string& start = !report.first_timestamp.empty() ? report.first_timestamp
                             : !report.session_date.empty()  ? report.session_date
                                                             : report.mtime;
  return {start, report.last_timestamp, report.relpath};
}

std::vector<const Report*> newest_first(std::span<const Report> reports) {
  std::vector<const Report*> pointers;
  pointers.reserve(reports.size());
  for (const Report& report : reports) pointers.push_back(&report);
  sort_newest_first(pointers);
  return pointers;
}

void sort_newest_first(std::vector<const Report*>& reports) {
  std::vector<const Report*> sorted;
  sorted.reserve(reports.size());
  // The order holds positions in the old list, so the pointers are gathered in a second list;
  // overwriting the first one on the way would lose pointers still to be read.
  for (size_t index : newest_first_order(reports)) sorted.push_back(reports[index]);
  reports = std::move(sorted);
}

std::string report_id(const Report& report) {
  if (!report.relpath.empty()) return report.relpath;
  const std::string& path = report.path;
  if (path.empty()) return "log";
  // Both separators are tried on every platform, so C:\logs\a.log yields a.log even where the
  // backslash is an ordinary character.
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

LogCounts counts_for(const Report& report) {
  return {sum_of(report.level_counts, ERROR_LEVELS), sum_of(report.level_counts, WARNING_LEVELS),
          report.info_problem_total};
}

int64_t problem_total(const LogCounts& counts) {
  return saturating_add(saturating_add(counts.errors, counts.warnings), counts.hints);
}

StatusPair status_for(const Report& report) {
  // A log whose scan failed must not look clean: whatever was counted
  // before the failure is only part of it.
  return log_status({.duplicate = report.is_duplicate,
                     .unreadable = !report.unreadable.empty(),
                     .has_category =
                         [&report](std::string_view name) {
                           return report.category_counts.get(name) != 0;
                         },
                     .counts = counts_for(report)});
}

void mark_duplicates(std::vector<Report>& reports) {
  std::map<DuplicateKey, std::vector<size_t>> groups;
  for (size_t i = 0; i < reports.size(); ++i) {
    const Report& report = reports[i];
    // Sizes of 0 or -1 and logs without lines say too little about the content; unrelated empty
    // logs would otherwise pass as copies of each other.
    if (report.size <= 0 || report.line_count <= 0) continue;
    groups[{report.size, report.line_count, report.parsed_records, report.first_timestamp,
            report.last_timestamp, report.version}]
        .push_back(i);
  }

  for (auto& [key, members] : groups) {
    std::vector<std::string> lowered;
    // Lower-casing decides which copy counts: of B/x.log and a/x.log the second is the original,
    // although a plain byte comparison would put the capital B first. Equal lowered paths keep the
    // order of the list.
    for (size_t index : members) lowered.push_back(to_lower(reports[index].relpath));
    std::vector<size_t> order(members.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&lowered](size_t a, size_t b) { return lowered[a] < lowered[b]; });

    const size_t original = members[order.front()];
    const std::string original_relpath = reports[original].relpath;
    for (size_t position = 0; position < order.size(); ++position) {
      Report& report = reports[members[order[position]]];
      // A group with a single member has only position 0, so a report without copies gets its flag
      // cleared here.
      const bool duplicate = position > 0;
      report.is_duplicate = duplicate;
      if (duplicate) report.duplicate_of = original_relpath;
    }
  }
}

Counter shown_category_counts(const Report& report) {
  Counter shown;
  for (const auto& [category, count] : report.category_counts.items) {
    if (count > 0) shown.add(known_category_name(category), count);
  }
  return shown;
}

std::vector<CategoryStat> category_stats(std::span<const Report> reports) {
  std::vector<CategoryStat> stats;
  std::map<std::string, size_t, std::less<>> index_of;
  for (const Report& report : reports) {
    if (report.is_duplicate) continue;
    for (const auto& [category, count] : shown_category_counts(report).items) {
      // The index stored for a new category is the position the push_back on the next line fills,
      // so the two steps belong together.
      auto [it, added] = index_of.try_emplace(category, stats.size());
      if (added) stats.push_back({category, 0, {}});
      stats[it->second].total = saturating_add(stats[it->second].total, count);
      // Names were already merged by shown_category_counts, so a log enters the list of a category
      // once even when several of its stored names fall under the same one.
      stats[it->second].logs.push_back(&report);
    }
  }
  std::stable_sort(stats.begin(), stats.end(),
                   [](const CategoryStat& a, const CategoryStat& b) { return a.total > b.total; });
  for (CategoryStat& stat : stats) sort_newest_first(stat.logs);
  return stats;
}

std::vector<std::string> folders_with_logs(std::span<const Report> reports) {
  std::set<std::string> folders;
  for (const Report& report : reports) {
    const std::string& path = report.path;
    if (path.empty()) continue;
    folders.insert(platform::path_text(platform::path_from_text(path).parent_path()));
  }
  // A bare file name such as night.log has an empty parent path, and ./night.log has the parent
  // "."; neither tells the reader where the log lies.
  folders.erase("");
  folders.erase(".");
  return {folders.begin(), folders.end()};
}

}  // namespace kessalo
