// Folding the exposure mappings of a report dictionary into one compacted
// exposure per image: the form in which the analysis file stores exposures
// and the exposure pages show them.
#pragma once

#include <cstddef>

#include "base/json.h"

namespace kessalo {

// Characters of message text a compacted exposure keeps.
inline constexpr size_t EXPOSURE_CONTENT_LIMIT = 360;

// The compacted exposures of the list `exposures`, in the order their images
// first occur. Mappings whose paths agree after full case folding become
// one; mappings without a path merge only with the same timestamp and the
// same start of message. Each result holds timestamp, path, content (at most
// `max_content` characters), the eight exposure values, message_count and
// metadata_source, all texts repaired with clean_text. Items that are not
// mappings are skipped; `exposures` is never changed.
Json compact_exposure_items(const Json& exposures, size_t max_content = EXPOSURE_CONTENT_LIMIT);

}  // namespace kessalo
