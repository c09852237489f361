// The inline script at the end of every page: a data block of constants that
// differ from page to page, followed by the behaviour block that is the same
// text everywhere (script.js). The behaviour works in the browser from these
// constants and from the hooks (ids, classes, data- attributes) that the
// page writers put into the markup.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/json.h"

namespace kessalo {

// The JSON string literal of `text` after clean_text, with every "<" written
// as \u003c so that it cannot end the script element, and U+2028 and
// U+2029 written as escapes, which no browser reads as line ends.
std::string script_json(std::string_view text);

// A copy of `value` in which every text and every mapping key has passed
// clean_text; numbers, flags and null stay as they are.
Json json_clean(const Json& value);

// One summary object per report (callers pass the non-duplicate ones): id,
// name, relpath, date, errors, warnings, hints, source_href and the
// positive category counts under cleaned names. Sorted by (date, name),
// descending, stably.
Json log_summary_for(std::span<const Json* const> reports);

// The text of the script element: a line break, then one line each for
// TIMELINE_EVENTS, LOG_SUMMARY, SEARCH_INDEX (always empty), SITE_MIN_DATE,
// SITE_MAX_DATE and TXT (the date filter and timeline messages of `lang`),
// then a line break and the behaviour block. All data passes json_clean and
// holds no "<", U+2028 or U+2029.
std::string make_script(std::string_view lang, const Json& timeline_events,
                        std::string_view min_date, std::string_view max_date,
                        const Json& log_summary);

}  // namespace kessalo
