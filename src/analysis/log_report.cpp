/*
 * Keeps a scan's counts by key and condenses them into one status: row_status looks levels and
 * categories up by name, and a key that was never added reads as 0.
 */
#include "analysis/log_report.h"

#include <algorithm>

#include "analysis/log_status.h"
#include "base/saturating.h"

namespace kessalo {

void Counter::add(std::string_view key, int64_t amount) {
  // Counters hold a handful of keys (level words, categories); most calls
  // repeat one of the first few, so a linear search is the fast choice.
  for (auto& [name, count] : items) {
    if (name == key) {
      count = saturating_add(count, amount);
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

std::pair<std::string, std::string> row_status(const LogReport& report) {
  int64_t errors = 0;
  for (std::string_view level : ERROR_LEVELS) errors += report.level_counts.get(level);
  int64_t warnings = 0;
  for (std::string_view level : WARNING_LEVELS) warnings += report.level_counts.get(level);
  // A category is present only with a count above 0, so a stored key with 0 or less does not
  // affect the status.
  const StatusPair status = log_status(
      {.unreadable = !report.unreadable.empty(),
       .has_category =
           [&report](std::string_view name) { return report.category_counts.get(name) > 0; },
       .counts = {errors, warnings, report.info_problem_total}});
  return {std::string(status.word), std::string(status.status_class)};
}

std::array<const std::string*, 8> row_texts(const LogEntry& entry) {
  // Element k belongs to ROW_FIELDS[k + 1]: element 0 is `timestamp`, element 7 `category`. The
  // pointers refer into `entry`, which must outlive them.
  return {&entry.timestamp, &entry.level, &entry.source, &entry.member,
          &entry.code_line, &entry.message, &entry.raw,   &entry.category};
}

}  // namespace kessalo
