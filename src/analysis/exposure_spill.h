// The saved exposures of a scanned log can wait in a file of their own from
// the scan until the end of the run, so that a run holds the exposures of one
// log at a time instead of those of every log. Whoever reads exposures from a
// report dictionary goes through for_each_report_exposure and so never needs
// to know where they are.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/log_report.h"
#include "base/json.h"

namespace kessalo {

// The key under which a report dictionary names its exposure file. Keys
// starting with "_" never reach the analysis file.
inline constexpr std::string_view EXPOSURES_CACHE_KEY = "_exposures_cache";

// Moves the list under `successful_exposures` of `report` into `file` (one
// JSON list, one item per line), leaving an empty list in its place and the
// file's path under EXPOSURES_CACHE_KEY. A report without exposures is left
// as it is and no file is written. Throws std::filesystem::filesystem_error
// naming the path when the file cannot be written.
void spill_report_exposures(Json& report, const std::filesystem::path& file);

// Moves the exposure records of a scan, `exposures`, into `file` as
// spill_report_exposures would write their mappings, and empties the list,
// so that the exposures of a long log never stand in memory twice. Returns
// false, writing nothing, for an empty list. Throws
// std::filesystem::filesystem_error naming the path when the file cannot be
// written.
bool spill_exposure_records(std::vector<ExposureRecord>& exposures,
                            const std::filesystem::path& file);

// An exposure file written one mapping at a time, for a list that is read
// item by item from elsewhere and never stands in memory whole.
struct ExposureFileWriter {
  std::filesystem::path file;
  std::ofstream out;
  std::string text;  // not yet written
  size_t items = 0;
};

// Starts the exposure file `file`. Throws std::filesystem::filesystem_error
// naming the path when it cannot be created; so do the next two.
ExposureFileWriter open_exposure_file(const std::filesystem::path& file);
void write_exposure(ExposureFileWriter& writer, const Json& exposure);
// Ends the file and names it on `report` under EXPOSURES_CACHE_KEY; a file
// without items is deleted instead and `report` left as it is.
void close_exposure_file(ExposureFileWriter& writer, Json& report);

// Calls `take` with each exposure mapping of `report` in list order: the
// items of its exposure file when it has one, read one line at a time so
// that a long list never stands in memory whole, else those of its own
// `successful_exposures` (none when absent). A missing or damaged exposure
// file throws std::runtime_error naming it, possibly after some items: the
// analysis file and the database would otherwise silently lose images.
void for_each_report_exposure(const Json& report, const std::function<void(const Json&)>& take);

}  // namespace kessalo
