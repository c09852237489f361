// The data the pages hand to the browser script, made from JSON values: the
// timeline events and the log summaries, cleaned and written as text that
// can stand inside a script element (page_script.h writes it there).
#pragma once

#include <span>
#include <string>

#include "base/json.h"
#include "report/report.h"

namespace kessalo {

// A copy of `value` in which every text and every mapping key has passed
// clean_text; numbers, flags and null stay as they are.
Json json_clean(const Json& value);

// The JSON text of json_clean(`value`) for inside a script element: every
// "<" written as \u003c, U+2028 and U+2029 as escapes.
std::string script_data(const Json& value);

// One summary object per report (callers pass the non-duplicate ones): id,
// name, relpath, date, errors, warnings, hints, source_href and the
// positive category counts under cleaned names. Sorted by (date, name),
// descending, stably.
Json log_summary_for(std::span<const Report* const> reports);

}  // namespace kessalo
