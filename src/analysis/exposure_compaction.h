// Folding the exposure mappings of a report dictionary into one compacted
// exposure per image: the form in which the analysis file stores exposures
// and the exposure pages show them.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/log_report.h"
#include "base/json.h"

namespace kessalo {

// Characters of message text a compacted exposure keeps.
inline constexpr size_t EXPOSURE_CONTENT_LIMIT = 360;

// The compacted exposures of the report dictionary `report`, in the order
// their images first occur; its exposures are read one at a time
// (for_each_report_exposure, which may throw). Mappings whose paths agree
// after full case folding become one; mappings without a path merge only
// with the same timestamp and the same start of message. Each result keeps
// the message text up to `max_content` characters (0 for pages, which never
// show it), the eight exposure values, message_count and metadata_source,
// all texts repaired with clean_text, and no line number. Items that are
// not mappings are skipped; `report` is never changed.
std::vector<ExposureRecord> compact_report_exposures(const Json& report,
                                                     size_t max_content = EXPOSURE_CONTENT_LIMIT);

// A compacted exposure as the analysis file stores it: timestamp, path,
// content, the eight exposure values, message_count, metadata_source.
Json compacted_exposure_json(const ExposureRecord& record);

}  // namespace kessalo
