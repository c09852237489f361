// The table of log rows on the detail and section pages: one row per
// physical line of the log with the attributes the browser script filters
// on (data-problem, data-category, data-heading, data-date), and the
// heading and label texts that the detail filter bar shares with it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "report/row_spill.h"

namespace kessalo {

struct PageOutput;

// Level, source and member, the empty ones left out, joined by " · ";
// "Logtext" for a line that is not a record.
std::string entry_heading_text(const LogRow& row);
// entry_heading_text appended to `out`, for loops over the rows of a log
// that reuse one text.
void append_entry_heading(std::string& out, const LogRow& row);

// `text` after clean_text when it has at most `max_length` characters,
// else its first max_length - 1 characters without trailing white space,
// followed by "…".
std::string short_filter_label(std::string_view text, size_t max_length = 56);

// A problem row: marked by the scan (a hint) or of level WARN, ERROR,
// FATAL, WARNING or CRITICAL.
bool is_problem_row(const LogRow& row);

// One table row per log row, in order, appended to a page that may be
// written out as it grows; a single no_findings row when `rows` is empty.
// Each row is a line of its own. Every text is escaped.
void append_record_rows(PageOutput& out, std::span<const LogRow> rows, std::string_view lang);

// The sortable table of `rows` with the five column heads, appended to a
// page.
void append_record_table(PageOutput& out, std::span<const LogRow> rows, std::string_view lang);

}  // namespace kessalo
