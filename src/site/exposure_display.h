// How single exposure values are shown: the exposure time as an exact
// decimal without needless zeros, and image paths that may wrap after each
// folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kessalo {

// The shown form of an exposure time. The text (repaired, white space
// trimmed) keeps whatever follows a leading decimal number, such as a unit;
// the number itself is normalised exactly, on its decimal digits: at most
// 28 significant digits rounded half to even, trailing zeros dropped,
// written without exponent, "-0" as "0" ("300.00s" -> "300s", "2.5E1" ->
// "25", "1e-7" -> "0.0000001"). A text that does not start with a number,
// whose rest spans lines, or whose number lies beyond an exponent of
// 999999 is shown unchanged. A number whose written-out form would be longer
// than EXPOSURE_NUMBER_SHOWN_CHARS (room for the 28 digits and a dozen
// zeros; "1e308s" would take 309) is shown as written instead, cut after
// that many characters with "…". Never uses binary floating point.
inline constexpr size_t EXPOSURE_NUMBER_SHOWN_CHARS = 40;
std::string format_exposure_value(std::string_view value);

// The shown form of an image's HFR as the log wrote it: two decimals for
// a value hfr_value reads, empty text for anything else.
std::string format_hfr_value(std::string_view value);

// The shown form of a star count: the count star_count reads, else empty
// text.
std::string format_star_count(std::string_view value);

// `path` HTML-escaped, with a <wbr> after every backslash so that long
// Windows paths wrap after a folder.
std::string path_break_html(std::string_view path);
// path_break_html(path) appended to `out`.
void append_path_break_html(std::string& out, std::string_view path);

}  // namespace kessalo
