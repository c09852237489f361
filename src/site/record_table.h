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
std::string entry_heading_text(const LogRowView& row);
// entry_heading_text appended to `out`, for loops over the rows of a log
// that reuse one text.
void append_entry_heading(std::string& out, const LogRowView& row);

// `text` after clean_text when it has at most `max_length` characters,
// else its first max_length - 1 characters without trailing white space,
// followed by "…".
std::string short_filter_label(std::string_view text, size_t max_length = 56);

// A problem row: marked by the scan (a hint) or of level WARN, ERROR,
// FATAL, WARNING or CRITICAL.
bool is_problem_row(const LogRowView& row);

// One table row per row of rows[first, last), in order, appended to
// `out`; a single no_findings row when the range is empty. Each row is a
// line of its own. Every text is escaped.
void append_record_rows(std::string& out, const LogRows& rows, size_t first, size_t last,
                        std::string_view lang);

// Whether append_record_rows gives the same text in every language for
// rows[first, last): only a row's category badge and the no_findings row
// are worded by language.
bool record_rows_read_alike(const LogRows& rows, size_t first, size_t last);

// The start of the sortable table of log rows with the five column heads,
// and its end; the rows go between.
std::string record_table_start(std::string_view lang);
inline constexpr std::string_view RECORD_TABLE_END = "</tbody></table></div>";

}  // namespace kessalo
