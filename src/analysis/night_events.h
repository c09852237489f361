// What happened in a night, read from a log's records: the events of the
// night pattern table (analysis/night_patterns.h), kept per log in line
// order with a bound, and counted beyond it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/night_patterns.h"

namespace kessalo {

// The name of a kind as the analysis file stores it ("flip_start").
std::string_view night_event_name(NightEventKind kind);
// The kind of a stored name, or nothing for an unknown one.
std::optional<NightEventKind> night_event_kind(std::string_view name);

// A message of the night pattern table: its kind and the texts its
// pattern's `detail` and `value` groups took (empty when it has none).
struct NightEventMatch {
  NightEventKind kind;
  std::string_view detail;
  std::string_view value;
};

// The first row of the table whose prefix and pattern match `message`.
// Views point into `message`.
std::optional<NightEventMatch> match_night_event(std::string_view message);

struct NightEvent {
  int64_t line_number = 0;
  std::string timestamp;
  NightEventKind kind = NightEventKind::sequence_start;
  std::string detail;
  std::string value;
  bool operator==(const NightEvent&) const = default;
};

// A log keeps at most this many events; beyond it, they are only counted.
inline constexpr size_t NIGHT_EVENT_LIMIT = 5000;

// The night events of one log. Saved images' quality and the focuser's
// moves are not kept as events: the first goes onto the image, the second
// into the autofocus run that ends with it.
// How many problem records of one category a log holds in one night.
struct NightProblemCount {
  std::string night;
  std::string category;
  int64_t count = 0;
  bool operator==(const NightProblemCount&) const = default;
};

// How many error records a log holds in one minute of one night.
struct NightErrorMinute {
  std::string night;
  int32_t minute = 0;  // minutes after the night's noon (seconds_into_night / 60)
  int64_t count = 0;
  bool operator==(const NightErrorMinute&) const = default;
};

struct NightLog {
  std::vector<NightEvent> events;  // line order, at most NIGHT_EVENT_LIMIT
  // Every event of each kind, kept or not.
  std::array<int64_t, NIGHT_EVENT_KINDS> counts{};
  // Problem records by night and category, in order of first occurrence.
  std::vector<NightProblemCount> problems;
  // Error records by night and minute, in line order, at most
  // NIGHT_EVENT_LIMIT minutes; a night has 1440, so only a log whose clock
  // jumps back and forth reaches the bound.
  std::vector<NightErrorMinute> error_minutes;

  bool empty() const {
    return events.empty() && problems.empty() && error_minutes.empty() &&
           counts == decltype(counts){};
  }
  // Counts `event` and keeps it while there is room.
  void add(NightEvent event);
  // Counts one problem record of `category` in `night`.
  void add_problem(std::string_view night, std::string_view category);
  // Counts one error record at `timestamp`, whose night is `night`.
  void add_error(std::string_view night, std::string_view timestamp);
};

// The night a timestamp belongs to: the local evening date, so that a line
// before 12:00 belongs to the night of the day before ("2024-01-16T03:00"
// gives "2024-01-15"). Empty text for a timestamp without a readable day.
std::string night_of(std::string_view timestamp);

// Seconds from the noon that opens the night of `timestamp` to it (0 to
// 86399): "2024-01-16T03:00:00" gives 15 hours. Nothing for a timestamp
// without a readable day and time of day.
std::optional<int32_t> seconds_into_night(std::string_view timestamp);

}  // namespace kessalo
