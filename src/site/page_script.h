// The inline script at the end of every page: a data block of constants that
// differ from page to page, followed by the behaviour block that is the same
// text everywhere (script.js). The behaviour works in the browser from these
// constants and from the hooks (ids, classes, data- attributes) that the
// page writers put into the markup.
#pragma once

#include <span>
#include <string>
#include <string_view>


namespace kessalo {

// The JSON string literal of `text` after clean_text, with every "<" written
// as \u003c so that it cannot end the script element, and U+2028 and
// U+2029 written as escapes, which no browser reads as line ends.
std::string script_json(std::string_view text);

// The script data of an empty list.
inline constexpr std::string_view NO_SCRIPT_DATA = "[]";

// The text of the script element: a line break, then one line each for
// TIMELINE_EVENTS, LOG_SUMMARY, SEARCH_INDEX (always empty), SITE_MIN_DATE,
// SITE_MAX_DATE and TXT (the date filter and timeline messages of `lang`),
// then a line break and the behaviour block. The events and the summaries
// are script data (script_data.h), written as they are; all data holds no
// "<", U+2028 or U+2029.
std::string make_script(std::string_view lang, std::string_view timeline_events,
                        std::string_view min_date, std::string_view max_date,
                        std::string_view log_summary);

}  // namespace kessalo
