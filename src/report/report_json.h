// The analysis file's form of a report: the one place that knows the keys
// under which a report's fields are stored. A stored report is read once
// into a Report, tolerantly (a missing or malformed value reads as empty
// text, 0, false or an empty list), and a Report is written once, key by
// key in a fixed order.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "base/json.h"
#include "base/json_file.h"
#include "report/nights.h"
#include "report/report.h"

namespace kessalo {

// The report stored as the mapping `stored`. Every key the analysis file
// writes is read back; `entries` (row mappings, as tests and older files
// hold them) become held rows, `successful_exposures` held exposures
// (stored_exposure), and any other key is kept in `unknown_keys`. Keys
// starting with "_" are the run's own and never read. Anything that is not
// a mapping reads as an empty report.
Report report_from_json(const Json& stored);

// A stored exposure mapping as a record (`hfr`, `stars` and `target` are
// written only where the log gave them): the texts as text_of reads them,
// line number and message count as int_of does; an empty metadata source
// becomes "log", and an empty frame type the one its path or message names.
ExposureRecord stored_exposure(const Json& exposure);

// Appends the report as the analysis file stores it, laid out as
// append_json lays out a mapping at nesting `depth`: the scan's fields (its
// night events under `night_events` only when it has any), its
// exposures (which the run has compacted by then, written without line
// numbers), their integration summary, the run's fields (`entries_limited`,
// `is_duplicate`, `duplicate_of` for a duplicate, the three `source_log_*`
// keys for a linked log), `entry_count`, then the unknown keys as read.
// The exposures are appended one at a time, and `flush` (when given) is
// called whenever `out` has grown past a piece of text and may hand it on
// and empty it, so that a log's exposures never stand in memory as text.
// Throws what reading its exposures throws.
void append_report_json(std::string& out, const Report& report, const JsonStyle& style,
                        int depth, const std::function<void(std::string&)>& flush = {});

// The nights as the analysis file stores them under `nights`, newest first:
// per night its date, first and last time, logs, targets, its light frames
// (integration_json), the ending (word, log, line, time and the aborting
// instruction), the autofocus runs and meridian flips (time, log, line,
// outcome; a run's final position, a flip's failed recentering), plate-solve
// counts, the safety changes and whether some of its logs held more events
// than they keep.
Json nights_json(std::span<const Night> nights);

// The summary as the analysis file stores it, a list in shown order:
// {"night", "target", "frame_type", "filter", "images", "seconds", "untimed"}.
Json integration_json(const IntegrationSummary& summary);

// The summary of such a list; items that are not mappings are skipped and
// missing or odd values count as empty or 0, so a damaged file gives a
// smaller summary, never a failure.
IntegrationSummary integration_from_json(const Json& list);

}  // namespace kessalo
