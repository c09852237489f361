// The integration summary that opens the exposures page and each exposures
// tab: a table of images and exposure time per night, frame type and
// filter with totals per frame type and filter, a table of the light frames
// per target and filter, and an inline SVG chart of the light frames, one
// stacked bar per night that has any. It shows whatever summary it is
// given, independent of the date filter, and says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/integration.h"

namespace kessalo {

// Whole seconds of `microseconds`, rounded, as h:mm:ss ("27:03:05"; hours
// are not wrapped into days).
std::string format_hms(int64_t microseconds);

// A heading and a table of the light frames of `summary` per target and
// filter, named targets first by name; empty text when it holds none.
std::string light_frames_by_target(const IntegrationSummary& summary, std::string_view lang);

// The section, or empty text for an empty summary. Every text is escaped.
std::string integration_section(const IntegrationSummary& summary, std::string_view lang);

}  // namespace kessalo
