// The saved exposures of a scanned log can wait in a file of their own from
// the scan until the end of the run, so that a run holds the exposures of one
// log at a time instead of those of every log. Whoever reads exposures from a
// report dictionary goes through for_each_report_exposure and so never needs
// to know where they are.
//
// An exposure file holds exposure records in a compact binary form, written
// and read one at a time: every stage after the scans reads each log's
// exposures again, and decoding JSON for them took a fifth of a run over a
// folder of short exposures. The files live only while a run goes on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/log_report.h"
#include "base/json.h"
#include "platform/platform.h"

namespace kessalo {

// The key under which a report dictionary names its exposure file. Keys
// starting with "_" never reach the analysis file.
inline constexpr std::string_view EXPOSURES_CACHE_KEY = "_exposures_cache";

// The fields of an exposure mapping as a record, read as text_of and
// int_of read them and nothing filled in: an absent message count is 0 and
// an absent metadata source empty, so that each reader applies its own
// defaults as it did to the mapping.
ExposureRecord exposure_record_of(const Json& exposure);

// An exposure file being written.
struct ExposureFileWriter {
  std::filesystem::path file;
  platform::File out;
  std::string text;  // not yet written
  size_t items = 0;
};

// Starts the exposure file `file` as a new file: whatever stands under its
// name (a file of an earlier run, a planted link) is removed first and never
// written through. Throws std::filesystem::filesystem_error naming the path
// when it cannot be created; so do the next two.
ExposureFileWriter open_exposure_file(const std::filesystem::path& file);
void write_exposure(ExposureFileWriter& writer, const ExposureRecord& exposure);
// Ends the file, whose end mark then tells it from one cut short.
void close_exposure_file(ExposureFileWriter& writer);

// An exposure file being read, a block at a time.
struct ExposureFileReader {
  std::filesystem::path file;
  platform::File in;
  std::vector<char> block;
  size_t read = 0;  // bytes of `block` already taken
  size_t end = 0;   // bytes of `block` filled
};

// Opens the exposure file `file` for reading; the next reads throw
// std::runtime_error naming it when it is missing or cut short.
ExposureFileReader open_exposure_reader(const std::filesystem::path& file);
// Reads the next record into `exposure`; false at the file's end mark.
bool read_exposure(ExposureFileReader& reader, ExposureRecord& exposure);

// Moves the list under `successful_exposures` of `report` into `file`,
// leaving an empty list in its place and the file's path under
// EXPOSURES_CACHE_KEY. Items that are not mappings are left out, as every
// reader skips them. A report without exposures is left as it is and no file
// is written. Throws std::filesystem::filesystem_error naming the path when
// the file cannot be written.
void spill_report_exposures(Json& report, const std::filesystem::path& file);

// Moves the exposure records of a scan, `exposures`, into `file` and
// empties the list, so that the exposures of a long log never stand in
// memory twice. Returns false, writing nothing, for an empty list. Throws as
// spill_report_exposures does.
bool spill_exposure_records(std::vector<ExposureRecord>& exposures,
                            const std::filesystem::path& file);

// Calls `take` with each exposure of `report` in list order, as
// exposure_record_of reads it: the records of its exposure file when it has
// one, else its own `successful_exposures` mappings (none when absent).
// `take` may move from the record it gets.
// A missing or damaged exposure file throws std::runtime_error naming it,
// possibly after some items: the analysis file and the database would
// otherwise silently lose images.
void for_each_report_exposure(const Json& report,
                              const std::function<void(ExposureRecord&)>& take);

}  // namespace kessalo
