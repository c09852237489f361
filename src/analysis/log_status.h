// The status of a log: the level words that count as errors and warnings,
// and the rules that turn what a log holds into a German status word and
// its class; the categories' part of them lives in their table. The scan
// stores the status on the report; the pages and the summary file derive
// it again, with the duplicate marking that only the run knows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kessalo {

// Record levels counted as errors and as warnings.
inline constexpr std::array<std::string_view, 3> ERROR_LEVELS = {"ERROR", "FATAL", "CRITICAL"};
inline constexpr std::array<std::string_view, 2> WARNING_LEVELS = {"WARNING", "WARN"};

bool is_error_level(std::string_view level);
bool is_warning_level(std::string_view level);

struct LogCounts {
  int64_t errors = 0;    // levels of ERROR_LEVELS
  int64_t warnings = 0;  // levels of WARNING_LEVELS
  int64_t hints = 0;     // problem-like INFO records
};

// A German status word and its class (a severity or "ok"), shown in both
// languages of the site.
struct StatusPair {
  std::string_view word;
  std::string_view status_class;
};

// What decides a log's status. `has_category` tells whether the log has a
// category, given its name.
struct StatusFacts {
  bool duplicate = false;
  bool unreadable = false;
  std::function<bool(std::string_view)> has_category;
  LogCounts counts;
};

// The status: a duplicate first, then a failed scan, then of the
// categories that give one the one of lowest rank, then the first non-zero
// count of errors, warnings and hints; "Ohne Befund" when nothing applies.
StatusPair log_status(const StatusFacts& facts);

}  // namespace kessalo
