// Folding the exposures of a log into one compacted exposure per image: the
// form in which the analysis file stores exposures and the exposure pages
// show them.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/log_report.h"
#include "analysis/exposure_spill.h"

namespace kessalo {

// Characters of message text a compacted exposure keeps.
inline constexpr size_t EXPOSURE_CONTENT_LIMIT = 360;

// The compacted exposures of `exposures`, in the order their images first
// occur; they are read one at a time (for_each_exposure, which may throw).
// Exposures whose paths agree after full case folding become one; those
// without a path merge only with the same timestamp and the same start of
// message. Each result keeps the message text up to `max_content`
// characters, the eight exposure values, message_count (1 when it was 0)
// and metadata_source ("log" when it was empty), all texts repaired with
// clean_text, and no line number.
std::vector<ExposureRecord> compact_exposures(const ExposureList& exposures,
                                              size_t max_content = EXPOSURE_CONTENT_LIMIT);

}  // namespace kessalo
