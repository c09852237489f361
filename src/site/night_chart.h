// The chart beside each night on the nights page: an inline SVG over the
// night's time, each saved image a dot at its HFR in its filter's colour
// (no dot where the log gave no HFR), the star count as a line (broken
// where the log gave none), and markers for the autofocus runs, the
// meridian flips and the minutes with error records.
#pragma once

#include <string>
#include <string_view>

#include "report/nights.h"

namespace kessalo {

// The chart as a <figure>, or empty text for a night with nothing to draw.
// Every text in it is escaped.
std::string night_chart(const Night& night, std::string_view lang);

}  // namespace kessalo
