// The nights of a folder of logs: what happened from evening to morning,
// read from the night events of every non-duplicate report together (a
// night may span two logs, for example when N.I.N.A. was restarted), and
// how each night ended.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/integration.h"
#include "report/report.h"

namespace kessalo {

// How a night's sequence ended, judged by the last sequence start of the
// night and what followed it.
enum class NightEnding : uint8_t {
  finished,      // "Advanced Sequence finished" and nothing that stopped it
  aborted,       // an instruction failed and its error behaviour aborted the sequence
  cancelled,     // the run was cancelled
  unsafe,        // unsafe conditions interrupted it
  unexpected,    // the log stops without any of these (crash, power, kill)
  no_sequence,   // no sequence was started that night
};

// The word the analysis file stores for an ending ("no_sequence").
std::string_view night_ending_name(NightEnding ending);

// Where something happened: the log (its report identifier) and the line.
struct NightPlace {
  std::string relpath;
  int64_t line_number = 0;
  std::string timestamp;
};

struct AutofocusRun {
  NightPlace start;
  std::string initial_position;  // where the engine started, when logged
  // "completed", "failed", "restored" (a bad result, the old position
  // kept), "worse" (the new point was worse than the old), or empty while
  // no outcome was logged.
  std::string outcome;
  std::string final_position;  // for a completed run, when the moves were logged
};

struct MeridianFlip {
  NightPlace start;
  // "completed", "failed", or empty while no outcome was logged.
  std::string outcome;
  bool recenter_failed = false;
};

// A night's chart tells at most this many filters apart; no rig has more.
inline constexpr size_t NIGHT_CHART_FILTERS = 32;

// One saved image of a night, as the night's chart draws it.
struct NightImage {
  int32_t second = 0;   // seconds_into_night of its timestamp
  uint32_t filter = 0;  // index into Night::image_filters
  float hfr = -1;       // hfr_value; negative where the log gave none
  int32_t stars = -1;   // star_count; negative where the log gave none
};

struct Night {
  std::string date;        // the evening's date, YYYY-MM-DD
  std::string first_time;  // timestamps of its first and last line
  std::string last_time;
  std::vector<std::string> logs;     // report identifiers, in time order
  std::vector<std::string> targets;  // in the order they were started
  NightEnding ending = NightEnding::no_sequence;
  NightPlace ending_place;       // the line that tells the ending
  std::string ending_instruction;  // the instruction whose failure aborted it
  std::vector<AutofocusRun> autofocus_runs;
  std::vector<MeridianFlip> flips;
  // Problem records by category, in order of first occurrence.
  Counter problems;
  int64_t platesolves_ok = 0;
  int64_t platesolves_failed = 0;
  std::vector<std::pair<NightPlace, bool>> safety;  // true: became safe
  // Light frames per target and filter.
  IntegrationSummary lights;
  // Its saved images in time order, and the filter names they refer to:
  // at most NIGHT_CHART_FILTERS, images of further filters are not drawn.
  std::vector<NightImage> images;
  std::vector<std::string> image_filters;
  // Error records per minute after the night's noon, in time order.
  std::vector<std::pair<int32_t, int64_t>> error_minutes;
  // Some of its logs held more events than they keep; the lists above then
  // miss some.
  bool events_limited = false;
};

// The nights of `reports` (duplicates are left out), newest first. A
// night's lines are those whose timestamp's night_of is its date. Reads
// each report's compacted exposures once, one at a time, for the nights'
// images and light frames; throws what reading them throws.
std::vector<Night> build_nights(std::span<const Report> reports);

}  // namespace kessalo
