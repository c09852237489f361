/*
 * Recognises night events in record messages and tallies them per log. A message is narrowed to a
 * few table rows by its first byte, then by the literal prefix, and only then run through a regex,
 * which also supplies the detail and value texts. Separately, a log's tallies bound the event and
 * error-minute lists while the event counts keep growing. Nights run from noon to noon, so that
 * one session keeps one date and a rising clock across midnight.
 */
#include "analysis/night_events.h"

#include <memory>
#include <utility>

#include "base/calendar_day.h"
#include "base/regex.h"

namespace kessalo {

namespace {

// Indexed by the enum's value in both directions, so the order must be that of NightEventKind; a
// swapped pair would mislabel events without any compile error.
constexpr std::array<std::string_view, NIGHT_EVENT_KINDS> kNames = {
    "sequence_start",        "sequence_end",          "target_start",
    "instruction_aborted",   "instruction_skipped_set", "instruction_skipped_to_end",
    "instruction_continued", "sequence_cancelled",    "unsafe_interrupt",
    "autofocus_start",       "autofocus_done",        "autofocus_failed",
    "autofocus_restored",    "autofocus_worse",       "focuser_move",
    "flip_start",            "flip_stop_tracking",    "flip_resume_tracking",
    "flip_recenter",         "flip_center_failed",    "flip_failed",
    "flip_end",              "platesolve_ok",         "platesolve_failed",
    "centering",             "safety_unsafe",         "safety_safe",
    "dome_closed_unsafe",    "image_quality"};

struct CompiledPattern {
  explicit CompiledPattern(std::string_view pattern) : regex(pattern, {.anchored = true}) {}
  Regex regex;
  size_t detail = 0;  // group numbers, 0 when the pattern has none
  size_t value = 0;
};

// The pattern text is checked first, so the regex is asked only for groups it has. 0 can stand for
// "none" because named groups are numbered from 1.
size_t group_or_none(const Regex& regex, std::string_view pattern, std::string_view name) {
  return pattern.find(std::string("(?<") + std::string(name) + ">") == std::string_view::npos
             ? 0
             : regex.group(name);
}

// Compiles the whole table once, on the first call; entry i belongs to row i of NIGHT_PATTERNS.
const std::array<std::unique_ptr<CompiledPattern>, NIGHT_PATTERNS.size()>& compiled() {
  static const auto patterns = [] {
    std::array<std::unique_ptr<CompiledPattern>, NIGHT_PATTERNS.size()> out;
    for (size_t i = 0; i < NIGHT_PATTERNS.size(); ++i) {
      const std::string_view pattern = NIGHT_PATTERNS[i].pattern;
      auto entry = std::make_unique<CompiledPattern>(pattern);
      entry->detail = group_or_none(entry->regex, pattern, "detail");
      entry->value = group_or_none(entry->regex, pattern, "value");
      out[i] = std::move(entry);
    }
    return out;
  }();
  return patterns;
}

// The table's rows by the first byte of their prefix, in table order: a
// message is compared only with the prefixes that start as it does, and
// most messages start with a byte no prefix starts with.
struct RowsByFirstByte {
  // Eight slots per byte: "M" already fills seven, with one focuser row and six flip rows. A ninth
  // row for one byte makes `at` throw while the table is built.
  std::array<std::array<uint8_t, 8>, 256> rows{};
  std::array<uint8_t, 256> count{};
};

const RowsByFirstByte& rows_by_first_byte() {
  static const RowsByFirstByte table = [] {
    RowsByFirstByte out;
    for (size_t i = 0; i < NIGHT_PATTERNS.size(); ++i) {
      const auto byte = static_cast<unsigned char>(NIGHT_PATTERNS[i].prefix.front());
      out.rows[byte].at(out.count[byte]++) = static_cast<uint8_t>(i);
    }
    return out;
  }();
  return table;
}

}  // namespace

std::string_view night_event_name(NightEventKind kind) {
  return kNames[static_cast<size_t>(kind)];
}

std::optional<NightEventKind> night_event_kind(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<NightEventKind>(i);
  }
  return std::nullopt;
}

std::optional<NightEventMatch> match_night_event(std::string_view message) {
  if (message.empty()) return std::nullopt;
  static const RowsByFirstByte& table = rows_by_first_byte();
  const auto byte = static_cast<unsigned char>(message.front());
  for (size_t k = 0; k < table.count[byte]; ++k) {
    const size_t i = table.rows[byte][k];
    const std::string_view prefix = NIGHT_PATTERNS[i].prefix;
    // Every prefix has a second byte; most messages differ there already.
    if (message.size() < prefix.size() || message[1] != prefix[1] ||
        !message.starts_with(prefix)) {
      continue;
    }
    // Reached only after a prefix has matched, so a log without such messages never compiles the
    // patterns.
    const CompiledPattern& pattern = *compiled()[i];
    RegexMatch match;
    // A failed pattern moves on to the next row because rows share prefixes: "Meridian Flip
    // failed" passes the prefix of `flip_start`, fails its pattern for lack of a dash, and is
    // taken later by `flip_failed`.
    if (!pattern.regex.search(message, &match)) continue;
    return NightEventMatch{.kind = NIGHT_PATTERNS[i].kind,
                           .detail = pattern.detail ? match[pattern.detail] : std::string_view(),
                           .value = pattern.value ? match[pattern.value] : std::string_view()};
  }
  return std::nullopt;
}

void NightLog::add(NightEvent event) {
  ++counts[static_cast<size_t>(event.kind)];
  if (events.size() < NIGHT_EVENT_LIMIT) events.push_back(std::move(event));
}

void NightLog::add_problem(std::string_view night, std::string_view category) {
  // A log holds one or two nights and a handful of categories.
  for (auto it = problems.rbegin(); it != problems.rend(); ++it) {
    if (it->night == night && it->category == category) {
      ++it->count;
      return;
    }
  }
  problems.push_back({std::string(night), std::string(category), 1});
}

void NightLog::add_error(std::string_view night, std::string_view timestamp) {
  const std::optional<int32_t> second = seconds_into_night(timestamp);
  if (!second) return;
  const int32_t minute = *second / 60;
  // Only the last entry is compared: errors at 21:05:10 and 21:05:40 share minute 545, but a clock
  // that returns to an earlier minute opens a second entry for it.
  if (!error_minutes.empty() && error_minutes.back().night == night &&
      error_minutes.back().minute == minute) {
    ++error_minutes.back().count;
    return;
  }
  if (error_minutes.size() < NIGHT_EVENT_LIMIT) {
    error_minutes.push_back({std::string(night), minute, 1});
  }
}

std::string night_of(std::string_view timestamp) {
  const std::optional<std::chrono::sys_days> day = parse_iso_day(timestamp.substr(0, 10));
  if (!day) return {};
  // Comparing the hour as text works because it has two digits. A bare date counts as evening and
  // keeps its own day, while "2024-03-01T03" goes back to "2024-02-29".
  const bool morning = timestamp.size() >= 13 && timestamp[10] == 'T' &&
                       timestamp.substr(11, 2) < std::string_view("12");
  return iso_day_text(morning ? *day - std::chrono::days(1) : *day);
}

std::optional<int32_t> seconds_into_night(std::string_view timestamp) {
  // YYYY-MM-DDTHH:MM:SS, the seconds' fraction ignored.
  if (timestamp.size() < 19 || timestamp[10] != 'T' || timestamp[13] != ':' ||
      timestamp[16] != ':' || !parse_iso_day(timestamp.substr(0, 10))) {
    return std::nullopt;
  }
  const auto two_digits = [&](size_t at) -> int32_t {
    const char high = timestamp[at];
    const char low = timestamp[at + 1];
    // The -1 for a non-digit is rejected by the range checks below.
    if (high < '0' || high > '9' || low < '0' || low > '9') return -1;
    return (high - '0') * 10 + (low - '0');
  };
  const int32_t hour = two_digits(11);
  const int32_t minute = two_digits(14);
  const int32_t second = two_digits(17);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  const int32_t of_day = hour * 3600 + minute * 60 + second;
  constexpr int32_t kNoon = 12 * 3600;
  // Noon becomes 0 and 11:59:59 the next day 86399, so the values rise through midnight.
  return of_day >= kNoon ? of_day - kNoon : of_day + kNoon;
}

}  // namespace kessalo
