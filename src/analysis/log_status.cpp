#include "analysis/log_status.h"

#include <algorithm>

namespace kessalo {

namespace {

constexpr StatusPair kDuplicateStatus{"Duplikat", "niedrig"};
constexpr StatusPair kUnreadableStatus{"Nicht lesbar", "hoch"};
constexpr StatusPair kNoFindingStatus{"Ohne Befund", "ok"};

// Categories that give a log their own status, tried in this order; the
// second name of a row may be empty.
struct CategoryStatus {
  std::array<std::string_view, 2> categories;
  StatusPair status;
};
constexpr std::array<CategoryStatus, 4> kCategoryStatuses{{
    {{"NINA-Profil beschädigt oder unvollständig", ""}, {"Profilproblem", "hoch"}},
    {{"Kamera nicht verbunden oder Belichtung fehlgeschlagen", ""},
     {"Kamera/Belichtung", "hoch"}},
    {{"Geräteprofil oder Filterrad-Konfiguration fehlerhaft", ""}, {"Geräteprofil", "hoch"}},
    {{"Platesolving fehlgeschlagen", "Sequenzschritt fehlgeschlagen"},
     {"Sequenz/Platesolve", "hoch"}},
}};

// Then the first non-zero count decides.
struct CountStatus {
  int64_t LogCounts::*count;
  StatusPair status;
};
constexpr std::array<CountStatus, 3> kCountStatuses{{
    {&LogCounts::errors, {"Fehler", "mittel"}},
    {&LogCounts::warnings, {"Warnungen", "niedrig"}},
    {&LogCounts::hints, {"Hinweise", "niedrig"}},
}};

template <size_t N>
bool is_one_of(std::string_view level, const std::array<std::string_view, N>& levels) {
  return std::find(levels.begin(), levels.end(), level) != levels.end();
}

}  // namespace

bool is_error_level(std::string_view level) { return is_one_of(level, ERROR_LEVELS); }
bool is_warning_level(std::string_view level) { return is_one_of(level, WARNING_LEVELS); }

StatusPair log_status(const StatusFacts& facts) {
  if (facts.duplicate) return kDuplicateStatus;
  if (facts.unreadable) return kUnreadableStatus;
  for (const CategoryStatus& rule : kCategoryStatuses) {
    for (std::string_view category : rule.categories) {
      if (!category.empty() && facts.has_category(category)) return rule.status;
    }
  }
  for (const CountStatus& rule : kCountStatuses) {
    if (facts.counts.*rule.count > 0) return rule.status;
  }
  return kNoFindingStatus;
}

}  // namespace kessalo
