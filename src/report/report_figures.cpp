#include "report/report_figures.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <set>
#include <numeric>
#include <tuple>
#include <utility>

#include "base/saturating.h"
#include "base/text.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

template <size_t N>
int64_t sum_of(const Json& counts, const std::array<std::string_view, N>& keys) {
  int64_t sum = 0;
  for (std::string_view key : keys) sum = saturating_add(sum, int_of(counts, key));
  return sum;
}

std::string first_non_empty(const Json& report, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    std::string value = text_of(report, key);
    if (!value.empty()) return value;
  }
  return {};
}

// Computes every key once and sorts indices, so that the sort costs no
// further text copies.
std::vector<size_t> newest_first_order(std::span<const Json* const> reports) {
  std::vector<NewestKey> keys;
  keys.reserve(reports.size());
  for (const Json* report : reports) keys.push_back(sort_key_newest(*report));
  std::vector<size_t> order(reports.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&keys](size_t a, size_t b) { return keys[a] > keys[b]; });
  return order;
}

using DuplicateKey =
    std::tuple<int64_t, int64_t, int64_t, std::string, std::string, std::string>;

}  // namespace

std::string date_value(const Json& report) {
  if (std::string first = text_of(report, "first_timestamp"); !first.empty()) {
    return std::string(utf8_prefix(first, 10));
  }
  if (std::string session = text_of(report, "session_date"); !session.empty()) {
    return session;
  }
  return std::string(utf8_prefix(text_of(report, "mtime"), 10));
}

std::string time_value_from_ts(std::string_view timestamp) {
  const size_t t = timestamp.find('T');
  if (t == std::string_view::npos) return {};
  return std::string(utf8_prefix(timestamp.substr(t + 1), 8));
}

NewestKey sort_key_newest(const Json& report) {
  return {first_non_empty(report, {"first_timestamp", "session_date", "mtime"}),
          text_of(report, "last_timestamp"), text_of(report, "relpath")};
}

std::vector<const Json*> newest_first(std::span<const Json> reports) {
  std::vector<const Json*> pointers;
  pointers.reserve(reports.size());
  for (const Json& report : reports) pointers.push_back(&report);
  sort_newest_first(pointers);
  return pointers;
}

void sort_newest_first(std::vector<const Json*>& reports) {
  std::vector<const Json*> sorted;
  sorted.reserve(reports.size());
  for (size_t index : newest_first_order(reports)) sorted.push_back(reports[index]);
  reports = std::move(sorted);
}

std::string report_id(const Json& report) {
  if (std::string relpath = text_of(report, "relpath"); !relpath.empty()) return relpath;
  const std::string path = text_of(report, "path");
  if (path.empty()) return "log";
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

LogCounts counts_for(const Json& report) {
  const Json& levels = mapping_of(report, "level_counts");
  return {sum_of(levels, ERROR_LEVELS), sum_of(levels, WARNING_LEVELS),
          int_of(report, "info_problem_total")};
}

int64_t problem_total(const LogCounts& counts) {
  return saturating_add(saturating_add(counts.errors, counts.warnings), counts.hints);
}

StatusPair status_for(const Json& report) {
  const Json& categories = mapping_of(report, "category_counts");
  // A log whose scan failed must not look clean: whatever was counted
  // before the failure is only part of it.
  return log_status({.duplicate = flag_of(report, "is_duplicate"),
                     .unreadable = !text_of(report, "unreadable").empty(),
                     .has_category =
                         [&categories](std::string_view name) {
                           return int_of(categories, name) != 0;
                         },
                     .counts = counts_for(report)});
}

void mark_duplicates(std::vector<Json>& reports) {
  std::map<DuplicateKey, std::vector<size_t>> groups;
  for (size_t i = 0; i < reports.size(); ++i) {
    const Json& report = reports[i];
    const int64_t size = int_of(report, "size");
    const int64_t line_count = int_of(report, "line_count");
    if (size <= 0 || line_count <= 0) continue;
    groups[{size, line_count, int_of(report, "parsed_records"),
            text_of(report, "first_timestamp"), text_of(report, "last_timestamp"),
            text_of(report, "version")}]
        .push_back(i);
  }

  std::vector<bool> marked(reports.size(), false);
  for (auto& [key, members] : groups) {
    std::vector<std::string> lowered;
    for (size_t index : members) lowered.push_back(to_lower(text_of(reports[index], "relpath")));
    std::vector<size_t> order(members.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&lowered](size_t a, size_t b) { return lowered[a] < lowered[b]; });

    const size_t original = members[order.front()];
    const std::string original_relpath = text_of(reports[original], "relpath");
    for (size_t position = 0; position < order.size(); ++position) {
      Json& report = reports[members[order[position]]];
      const bool duplicate = position > 0;
      report["is_duplicate"] = duplicate;
      if (duplicate) report["duplicate_of"] = original_relpath;
      marked[members[order[position]]] = true;
    }
  }

  for (size_t i = 0; i < reports.size(); ++i) {
    Json& report = reports[i];
    if (!marked[i] && !report.contains("is_duplicate")) {
      report["is_duplicate"] = false;
    }
  }
}

std::vector<CategoryStat> category_stats(std::span<const Json> reports) {
  std::vector<CategoryStat> stats;
  std::map<std::string, size_t, std::less<>> index_of;
  for (const Json& report : reports) {
    if (flag_of(report, "is_duplicate")) continue;
    for (const auto& [category, value] : mapping_of(report, "category_counts").items()) {
      const int64_t count = int_of(value);
      if (count <= 0) continue;
      auto [it, added] = index_of.try_emplace(category, stats.size());
      if (added) stats.push_back({category, 0, {}});
      stats[it->second].total = saturating_add(stats[it->second].total, count);
      stats[it->second].logs.push_back(&report);
    }
  }
  std::stable_sort(stats.begin(), stats.end(),
                   [](const CategoryStat& a, const CategoryStat& b) { return a.total > b.total; });
  for (CategoryStat& stat : stats) sort_newest_first(stat.logs);
  return stats;
}

std::vector<std::string> folders_with_logs(const std::vector<Json>& reports) {
  std::set<std::string> folders;
  for (const Json& report : reports) {
    const std::string path = text_of(report, "path");
    if (path.empty()) continue;
    folders.insert(platform::path_text(platform::path_from_text(path).parent_path()));
  }
  folders.erase("");
  folders.erase(".");
  return {folders.begin(), folders.end()};
}

}  // namespace kessalo
