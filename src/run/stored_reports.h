// Reading the reports of an analysis file one at a time, without holding the
// file or any report's exposures: the file is parsed as a stream, each
// report is handed over as soon as it is complete, and the items of its
// exposure list are handed over one by one instead of being kept on it. An
// analysis file of a folder with hundreds of thousands of images is hundreds
// of megabytes, nearly all of it exposures.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "base/json.h"

namespace kessalo {

struct StoredReportSink {
  // Called when a report's exposure list begins, with the report as read
  // so far; false skips the list's items.
  std::function<bool(const Json& report)> exposures_wanted;
  // Each item of a wanted exposure list, in order.
  std::function<void(Json&& exposure)> exposure;
  // Each mapping of the `reports` list once it is complete, its exposure
  // list left empty; items that are not mappings are skipped.
  std::function<void(Json&& report)> report;
};

// Reads the analysis file `file` into `sink` and returns its top-level
// `analysis_schema` (null when absent), or nothing when the file is missing
// or unreadable, is not UTF-8 JSON, has no top-level mapping or no `reports`
// list; `sink` may then have been called already. Throws only what `sink`
// throws.
std::optional<Json> read_stored_reports(const std::filesystem::path& file,
                                        const StoredReportSink& sink);

}  // namespace kessalo
