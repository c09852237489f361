/*
 * Checks how the counts of a finished report are reduced to one pair of label and severity, and
 * that the level lists and the level predicates agree. The status cases fill a LogReport by hand,
 * with no log text scanned, so a wrong result points at the ranking of the rules and not at the
 * scan. The level cases work on the constant lists and the predicates alone.
 */
#include "analysis/log_report.h"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "analysis/log_patterns.h"
#include "analysis/log_status.h"

namespace kessalo {
namespace {

TEST(RowStatus, FirstMatchingRuleWins) {
  struct Case {
    std::string_view name;
    std::string unreadable;
    std::vector<std::pair<std::string, int64_t>> categories;
    std::vector<std::pair<std::string, int64_t>> levels;
    int64_t hints;
    std::pair<std::string, std::string> expected;
  };
  // Rows with two causes pin the ranking: an unreadable file beats a profile problem, a profile
  // problem beats a plate solve failure, and a plate solve category beats the hint total of 3
  // beside it. A general error category with one hint ends only as a hint.
  const Case cases[] = {
      {"unreadable beats categories", "FileError: gone",
       {{"NINA-Profil beschädigt oder unvollständig", 1}}, {}, 0, {"Nicht lesbar", "hoch"}},
      {"profile", "", {{"Platesolving fehlgeschlagen", 1}, {"NINA-Profil beschädigt oder unvollständig", 1}},
       {}, 0, {"Profilproblem", "hoch"}},
      {"camera", "", {{"Kamera nicht verbunden oder Belichtung fehlgeschlagen", 2}}, {}, 0,
       {"Kamera/Belichtung", "hoch"}},
      {"device", "", {{"Geräteprofil oder Filterrad-Konfiguration fehlerhaft", 1}}, {}, 0,
       {"Geräteprofil", "hoch"}},
      {"platesolve hints only", "", {{"Platesolving fehlgeschlagen", 3}}, {{"INFO", 3}}, 3,
       {"Sequenz/Platesolve", "hoch"}},
      {"sequence", "", {{"Sequenzschritt fehlgeschlagen", 1}}, {}, 0, {"Sequenz/Platesolve", "hoch"}},
      {"fatal counts as error", "", {}, {{"FATAL", 1}}, 0, {"Fehler", "mittel"}},
      {"critical counts as error", "", {}, {{"CRITICAL", 1}}, 0, {"Fehler", "mittel"}},
      {"warn counts as warning", "", {}, {{"WARN", 1}}, 0, {"Warnungen", "niedrig"}},
      {"hints", "", {{"Allgemeiner Fehler", 1}}, {{"INFO", 5}}, 1, {"Hinweise", "niedrig"}},
      {"other levels alone", "", {}, {{"DEBUG", 9}, {"TRACE", 1}}, 0, {"Ohne Befund", "ok"}},
      {"zero count does not count", "", {{"NINA-Profil beschädigt oder unvollständig", 0}}, {},
       0, {"Ohne Befund", "ok"}},
  };
  for (const Case& c : cases) {
    LogReport report;
    report.unreadable = c.unreadable;
    for (const auto& [name, count] : c.categories) report.category_counts.add(name, count);
    for (const auto& [name, count] : c.levels) report.level_counts.add(name, count);
    report.info_problem_total = c.hints;
    EXPECT_EQ(row_status(report), c.expected) << c.name;
  }
}

// The scan captures records of exactly the levels that count as errors or
// warnings.
TEST(LogLevels, IssueLevelsAreTheErrorAndWarningLevels) {
  std::set<std::string_view> counted(ERROR_LEVELS.begin(), ERROR_LEVELS.end());
  counted.insert(WARNING_LEVELS.begin(), WARNING_LEVELS.end());
  EXPECT_EQ(std::set<std::string_view>(ISSUE_LEVELS.begin(), ISSUE_LEVELS.end()), counted);
  // The two predicates must differ, so exactly one of them is true for a level. The set comparison
  // above would not notice a level that stands in both lists, since the set drops the duplicate.
  for (std::string_view level : ISSUE_LEVELS) {
    EXPECT_NE(is_error_level(level), is_warning_level(level)) << level;
  }
  EXPECT_FALSE(is_error_level("error"));
  EXPECT_FALSE(is_warning_level("INFO"));
}

}  // namespace
}  // namespace kessalo
