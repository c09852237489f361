/*
 * Turns the facts about a log into one status word and class by testing rules in a fixed order and
 * returning at the first that applies. Severities become class names through the severity table,
 * so the rules here name a severity; only the fallback spells out its class.
 */
#include "analysis/log_status.h"

#include <algorithm>

#include "analysis/categories.h"

namespace kessalo {

namespace {

// A status word with the severity whose class it is shown in.
struct SeverityStatus {
  std::string_view word;
  Severity severity;

  constexpr StatusPair pair() const { return {word, severity_row(severity).css_class}; }
};

constexpr SeverityStatus kDuplicateStatus{"Duplikat", Severity::low};
constexpr SeverityStatus kUnreadableStatus{"Nicht lesbar", Severity::high};
constexpr StatusPair kNoFindingStatus{"Ohne Befund", "ok"};

// After the categories, the first non-zero count decides.
struct CountStatus {
  int64_t LogCounts::*count;
  SeverityStatus status;
};
constexpr std::array<CountStatus, 3> kCountStatuses{{
    {&LogCounts::errors, {"Fehler", Severity::medium}},
    {&LogCounts::warnings, {"Warnungen", Severity::low}},
    {&LogCounts::hints, {"Hinweise", Severity::low}},
}};

template <size_t N>
bool is_one_of(std::string_view level, const std::array<std::string_view, N>& levels) {
  return std::find(levels.begin(), levels.end(), level) != levels.end();
}

}  // namespace

bool is_error_level(std::string_view level) { return is_one_of(level, ERROR_LEVELS); }
bool is_warning_level(std::string_view level) { return is_one_of(level, WARNING_LEVELS); }

// `has_category` must be callable unless `duplicate` or `unreadable` is set, as both return before
// the category loop.
StatusPair log_status(const StatusFacts& facts) {
  if (facts.duplicate) return kDuplicateStatus.pair();
  if (facts.unreadable) return kUnreadableStatus.pair();
  const CategoryStatus* decisive = nullptr;
  for (const CategoryRow& row : category_table()) {
    // The strict comparison keeps the earlier table row on equal ranks, and `has_category` is
    // asked only about rows that could still win.
    if (row.status && (decisive == nullptr || row.status->rank < decisive->rank) &&
        facts.has_category(row.name)) {
      decisive = &*row.status;
    }
  }
  if (decisive != nullptr) return SeverityStatus{decisive->word, decisive->severity}.pair();
  // With 0 errors, 2 warnings and 5 hints this gives "Warnungen".
  for (const CountStatus& rule : kCountStatuses) {
    if (facts.counts.*rule.count > 0) return rule.status.pair();
  }
  return kNoFindingStatus;
}

}  // namespace kessalo
