/*
 * Builds one record per night from the reports that are not duplicates. A first pass over the
 * reports creates the nights, widens their time span, adds images and problem counts, and collects
 * the events of each night across reports. A second pass sorts those events by time and only then
 * replays them through add_event and judge_ending, because both read meaning from the order. The
 * collected items point into the reports, which must stay unchanged until build_nights returns.
 */
#include "report/nights.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>

#include "analysis/exposure_spill.h"
#include "analysis/image_quality.h"
#include "base/text.h"
#include "report/report_figures.h"

namespace kessalo {

namespace {

// One event of a night with the report it comes from.
struct NightItem {
  const Report* report;
  const NightEvent* event;
};

NightPlace place_of(const NightItem& item) {
  return {.relpath = report_id(*item.report),
          .line_number = item.event->line_number,
          .timestamp = item.event->timestamp};
}

AutofocusRun run_at(NightPlace start) {
  AutofocusRun run;
  run.start = std::move(start);
  return run;
}

MeridianFlip flip_at(NightPlace start) {
  MeridianFlip flip;
  flip.start = std::move(start);
  return flip;
}

// Compares timestamps as text, which follows time only while they share a layout that sorts that
// way. The first timestamp of a night sets both ends.
void widen(Night& night, const std::string& timestamp) {
  if (timestamp.empty()) return;
  if (night.first_time.empty() || timestamp < night.first_time) night.first_time = timestamp;
  if (night.last_time.empty() || timestamp > night.last_time) night.last_time = timestamp;
}

// Tells whether the log counted more events than it stored. With 120 counted, 15 of them focuser
// moves and 5 image quality, 100 remain; if 80 events are stored the result is true.
bool more_events_than_kept(const NightLog& log) {
  int64_t counted = 0;
  for (int64_t count : log.counts) counted += count;
  // Focuser moves and image quality are never kept as events.
  counted -= log.counts[static_cast<size_t>(NightEventKind::focuser_move)];
  counted -= log.counts[static_cast<size_t>(NightEventKind::image_quality)];
  return counted > static_cast<int64_t>(log.events.size());
}

void add_autofocus_outcome(Night& night, const NightItem& item) {
  const NightEventKind kind = item.event->kind;
  // An outcome without a start before it opens a run at its own place, so it is not lost.
  if (night.autofocus_runs.empty()) night.autofocus_runs.push_back(run_at(place_of(item)));
  AutofocusRun& run = night.autofocus_runs.back();
  if (kind == NightEventKind::autofocus_done) {
    if (run.outcome.empty()) run.outcome = "completed";
    // The position is taken even when a bad outcome already stands and is kept.
    run.final_position = item.event->value;
    return;
  }
  // A bad result outweighs a completion logged around it.
  if (run.outcome.empty() || run.outcome == "completed") {
    // The first bad result stays: "failed" followed by a restore remains "failed", while
    // "completed" gives way.
    run.outcome = kind == NightEventKind::autofocus_failed     ? "failed"
                  : kind == NightEventKind::autofocus_restored ? "restored"
                                                               : "worse";
  }
}

// Must be called in time order, since outcomes and flip ends attach to the latest run or flip of
// the night.
void add_event(Night& night, const NightItem& item) {
  const NightEvent& event = *item.event;
  switch (event.kind) {
    case NightEventKind::target_start:
      // Targets are listed in the order of their first start; returning to one does not list it
      // again.
      if (!event.detail.empty() &&
          std::find(night.targets.begin(), night.targets.end(), event.detail) ==
              night.targets.end()) {
        night.targets.push_back(event.detail);
      }
      break;
    case NightEventKind::autofocus_start: {
      // The instruction's start (no position) is followed by the engine's
      // (with one) for the same run.
      const bool engine_of_open_run = !night.autofocus_runs.empty() &&
                                      night.autofocus_runs.back().outcome.empty() &&
                                      night.autofocus_runs.back().initial_position.empty() &&
                                      !event.value.empty();
      // A start without a position and then one with "5000" make one run, placed at the first. A
      // further start with "5200" opens a second run, because the position is no longer empty.
      if (!engine_of_open_run) night.autofocus_runs.push_back(run_at(place_of(item)));
      night.autofocus_runs.back().initial_position = event.value;
      break;
    }
    case NightEventKind::autofocus_done:
    case NightEventKind::autofocus_failed:
    case NightEventKind::autofocus_restored:
    case NightEventKind::autofocus_worse:
      add_autofocus_outcome(night, item);
      break;
    case NightEventKind::flip_start:
      night.flips.push_back(flip_at(place_of(item)));
      break;
    case NightEventKind::flip_end:
    case NightEventKind::flip_failed:
    case NightEventKind::flip_center_failed:
      if (night.flips.empty()) night.flips.push_back(flip_at(place_of(item)));
      // A failed recentering is a flag of its own and leaves the outcome alone. A failed flip
      // stays failed even when an end follows, whereas a completed one can still turn to failed.
      if (event.kind == NightEventKind::flip_center_failed) {
        night.flips.back().recenter_failed = true;
      } else if (night.flips.back().outcome != "failed") {
        night.flips.back().outcome =
            event.kind == NightEventKind::flip_failed ? "failed" : "completed";
      }
      break;
    case NightEventKind::platesolve_ok:
      ++night.platesolves_ok;
      break;
    case NightEventKind::platesolve_failed:
      ++night.platesolves_failed;
      break;
    case NightEventKind::safety_unsafe:
    case NightEventKind::safety_safe:
      night.safety.emplace_back(place_of(item), event.kind == NightEventKind::safety_safe);
      break;
    default:
      break;
  }
}

// The ending of the night whose events are `items`, in time order; `last`
// is the report whose lines reach furthest into the night.
void judge_ending(Night& night, const std::vector<NightItem>& items, const Report* last) {
  // Only what follows the last sequence start counts. For start, abort, start, end the search from
  // the back finds the second start, and base() of that reverse iterator is the element after it,
  // so the earlier abort is ignored and the night is finished.
  auto start = std::find_if(items.rbegin(), items.rend(), [](const NightItem& item) {
    return item.event->kind == NightEventKind::sequence_start;
  });
  if (start == items.rend()) return;  // no_sequence
  const NightItem* stop = nullptr;
  const NightItem* finish = nullptr;
  for (auto it = start.base(); it != items.end(); ++it) {
    switch (it->event->kind) {
      case NightEventKind::instruction_aborted:
      case NightEventKind::sequence_cancelled:
      case NightEventKind::unsafe_interrupt:
        // The first that stopped the sequence tells why it stopped.
        if (!stop) stop = &*it;
        break;
      case NightEventKind::sequence_end:
        // Overwritten on each pass, so the last sequence end gives the place.
        finish = &*it;
        break;
      default:
        break;
    }
  }
  // A stop outranks an end: an abort followed by a sequence end is still an aborted night.
  if (stop) {
    const NightEventKind kind = stop->event->kind;
    night.ending = kind == NightEventKind::instruction_aborted ? NightEnding::aborted
                   : kind == NightEventKind::sequence_cancelled ? NightEnding::cancelled
                                                                 : NightEnding::unsafe;
    night.ending_place = place_of(*stop);
    if (kind == NightEventKind::instruction_aborted) night.ending_instruction = stop->event->detail;
  } else if (finish) {
    night.ending = NightEnding::finished;
    night.ending_place = place_of(*finish);
  } else {
    night.ending = NightEnding::unexpected;
    // Without a report whose last timestamp falls in this night, the ending keeps its default
    // place.
    if (last) {
      night.ending_place = {.relpath = report_id(*last),
                            .line_number = last->line_count,
                            .timestamp = last->last_timestamp};
    }
  }
}

// Adds a saved image to its night: to the night's light frames and, with
// its time of night, to its chart.
void add_image(Night& night, const ExposureRecord& image) {
  // Light frames are counted before the checks below, so an image that the chart leaves out still
  // adds to the exposure time.
  if (image.frame_type == "LIGHT") {
    add_exposure(night.lights, image.timestamp, image.target, image.frame_type, image.filter_name,
                 image.exposure);
  }
  const std::optional<int32_t> second = seconds_into_night(image.timestamp);
  if (!second) return;
  const std::string filter = clean_text(image.filter_name);
  auto known = std::find(night.image_filters.begin(), night.image_filters.end(), filter);
  if (known == night.image_filters.end()) {
    // Once the limit is reached, images with a new filter stay off the chart while those with a
    // known filter are still added.
    if (night.image_filters.size() == NIGHT_CHART_FILTERS) return;
    night.image_filters.push_back(filter);
    // push_back may move the elements, so the iterator has to be taken again.
    known = std::prev(night.image_filters.end());
  }
  // The filter is stored as its index in image_filters, so that list may only grow at its end.
  NightImage shown{.second = *second,
                   .filter = static_cast<uint32_t>(known - night.image_filters.begin())};
  if (const auto hfr = hfr_value(image.hfr)) shown.hfr = static_cast<float>(*hfr);
  if (const auto stars = star_count(image.stars)) shown.stars = *stars;
  night.images.push_back(shown);
}

}  // namespace

std::string_view night_ending_name(NightEnding ending) {
  switch (ending) {
    case NightEnding::finished: return "finished";
    case NightEnding::aborted: return "aborted";
    case NightEnding::cancelled: return "cancelled";
    case NightEnding::unsafe: return "unsafe";
    case NightEnding::unexpected: return "unexpected";
    case NightEnding::no_sequence: return "no_sequence";
  }
  // Reached only by a value outside the enumerators.
  return "no_sequence";
}

std::vector<Night> build_nights(std::span<const Report> reports) {
  // The descending key order of this map is the order of the returned list: newest night first.
  std::map<std::string, Night, std::greater<>> nights;
  std::map<std::string, std::vector<NightItem>> items;
  std::map<std::string, const Report*> last_report;
  for (const Report& report : reports) {
    if (report.is_duplicate) continue;
    // The counts cover the whole log, so every night touched by a timestamp of a limited log is
    // marked.
    const bool limited = more_events_than_kept(report.night_log);
    // Finds or creates the night of a timestamp and records the log there; gives null when the
    // timestamp has no night. The pointer survives later insertions, as a std::map does not move
    // its elements.
    auto touch = [&](const std::string& timestamp) -> Night* {
      const std::string date = night_of(timestamp);
      if (date.empty()) return nullptr;
      Night& night = nights[date];
      night.date = date;
      widen(night, timestamp);
      const std::string id = report_id(report);
      if (std::find(night.logs.begin(), night.logs.end(), id) == night.logs.end()) {
        night.logs.push_back(id);
      }
      night.events_limited = night.events_limited || limited;
      return &night;
    };
    touch(report.first_timestamp);
    if (touch(report.last_timestamp)) {
      // A new entry starts as null, and on equal last timestamps the earlier report stays.
      const Report*& last = last_report[night_of(report.last_timestamp)];
      if (!last || report.last_timestamp > last->last_timestamp) last = &report;
    }
    for (const NightEvent& event : report.night_log.events) {
      if (touch(event.timestamp)) items[night_of(event.timestamp)].push_back({&report, &event});
    }
    for_each_exposure(report.exposures, [&](ExposureRecord& image) {
      if (Night* night = touch(image.timestamp)) add_image(*night, image);
    });
    for (const NightProblemCount& problem : report.night_log.problems) {
      // Problem counts carry a night but no timestamp, so they can create a night without widening
      // its time span.
      Night& night = nights[problem.night];
      night.date = problem.night;
      const std::string id = report_id(report);
      if (std::find(night.logs.begin(), night.logs.end(), id) == night.logs.end()) {
        night.logs.push_back(id);
      }
      night.problems.add(problem.category, problem.count);
    }
    // Error records are problem records, so their nights exist by now.
    for (const NightErrorMinute& minute : report.night_log.error_minutes) {
      // Looked up with find, since indexing would create a night that has nothing but error
      // minutes.
      const auto found = nights.find(minute.night);
      if (found != nights.end()) {
        found->second.error_minutes.emplace_back(minute.minute, minute.count);
      }
    }
  }
  std::vector<Night> out;
  out.reserve(nights.size());
  for (auto& [date, night] : nights) {
    std::vector<NightItem>& list = items[date];
    // Stable, so events with equal timestamps from one log keep their stored order; a start and
    // its outcome in the same second would otherwise be able to swap.
    std::stable_sort(list.begin(), list.end(), [](const NightItem& a, const NightItem& b) {
      return a.event->timestamp < b.event->timestamp;
    });
    for (const NightItem& item : list) add_event(night, item);
    std::stable_sort(night.images.begin(), night.images.end(),
                     [](const NightImage& a, const NightImage& b) { return a.second < b.second; });
    // Minutes arrive report by report; the same minute from two reports stays as two entries.
    std::sort(night.error_minutes.begin(), night.error_minutes.end());
    judge_ending(night, list, last_report[date]);
    out.push_back(std::move(night));
  }
  return out;
}

}  // namespace kessalo
