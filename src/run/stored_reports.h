// Reading the reports of an analysis file one at a time, without holding the
// file or any report's exposures: the file is parsed as a stream, each
// report is handed over as soon as it is complete, and the items of its
// exposure list are handed over one by one instead of being kept on it. An
// analysis file of a folder with hundreds of thousands of images is hundreds
// of megabytes, nearly all of it exposures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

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

// Where a report's mapping lies in an analysis file: its first byte and its
// length.
struct StoredReportRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Reads into `sink` only the reports at `ranges` of the analysis file
// `file`, as read_stored_reports would read a file whose `reports` list
// held them alone. False when the file cannot be read or a range holds no
// whole JSON value; `sink` may then have been called already.
bool read_stored_report_ranges(const std::filesystem::path& file,
                               std::span<const StoredReportRange> ranges,
                               const StoredReportSink& sink);

// Reads the analysis file `file` into `sink` and returns its top-level
// `analysis_schema` (null when absent), or nothing when the file is missing
// or unreadable, is not UTF-8 JSON, has no top-level mapping or no `reports`
// list; `sink` may then have been called already. Throws only what `sink`
// throws.
std::optional<Json> read_stored_reports(const std::filesystem::path& file,
                                        const StoredReportSink& sink);

}  // namespace kessalo
