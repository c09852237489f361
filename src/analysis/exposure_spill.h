// The saved exposures of a scanned log can wait in a file of their own from
// the scan until the end of the run, so that a run holds the exposures of one
// log at a time instead of those of every log. Whoever reads the exposures
// of a log goes through for_each_exposure and so never needs to know where
// they are. An exposure file is a record file (see base/record_file.h) of
// one record per exposure.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/log_report.h"
#include "base/record_file.h"

namespace kessalo {

// The exposures of one log: held in memory, or waiting in an exposure file
// (its path in the platform's form) when `file` is not empty.
struct ExposureList {
  std::vector<ExposureRecord> held;
  std::string file;
};

// One exposure record in an exposure file, and the next one read from it
// into `exposure`; false at the file's end. Files are written and read
// through the record file's writer and reader, which throw as they say.
void write_exposure(RecordFileWriter& writer, const ExposureRecord& exposure);
// The record write_exposure writes, appended to `out`.
void append_exposure_record(std::string& out, const ExposureRecord& exposure);
bool read_exposure(RecordFileReader& reader, ExposureRecord& exposure);

// What the reader of an exposure file names in its messages.
inline constexpr std::string_view EXPOSURE_RECORDS = "exposures";

// Moves the exposure records of a scan, `exposures`, into `file` and
// empties the list, so that the exposures of a long log never stand in
// memory twice. Returns false, writing nothing, for an empty list. Throws
// std::filesystem::filesystem_error naming the path when the file cannot be
// written.
bool spill_exposure_records(std::vector<ExposureRecord>& exposures,
                            const std::filesystem::path& file);

// Moves the held exposures of `list` into `file` and names the file on the
// list; a list without held exposures is left as it is. Throws as
// spill_exposure_records does.
void spill_exposure_list(ExposureList& list, const std::filesystem::path& file);

// Calls `take` with each exposure of `list` in list order: the records of
// its exposure file when it has one, else its held records. `take` may move
// from the record it gets. A missing or damaged exposure file throws
// std::runtime_error naming it, possibly after some items: the analysis
// file and the database would otherwise silently lose images.
void for_each_exposure(const ExposureList& list, const std::function<void(ExposureRecord&)>& take);

}  // namespace kessalo
