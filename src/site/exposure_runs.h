// The exposures of every log newest first, without holding them all: each
// log's compacted exposures are sorted on their own into a run file in the
// spill folder, and the exposures page reads the runs back merged, once
// for each pass it makes over the list. Memory holds one log's exposures
// while its run is written and one exposure per run while they are merged.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "analysis/exposure_spill.h"
#include "analysis/log_report.h"

namespace kessalo {

// Writes the exposures of one log, `exposures` in their list order, into
// the run file `file`, sorted newest first by (timestamp, path) compared as
// texts; equal pairs keep their list order. Throws
// std::filesystem::filesystem_error naming the file when it cannot be
// written.
void write_exposure_run(const std::filesystem::path& file,
                        const std::vector<ExposureRecord>& exposures);

// Merges groups of the run files `runs` into run files of their own beside
// them, group after group and in their order, until few enough remain to be
// open at once, and deletes the merged ones; `runs` then names the rest.
// Merging in stages never changes the order the merge gives.
void reduce_exposure_runs(std::vector<std::filesystem::path>& runs);

// The exposures of run files (at most as many as reduce_exposure_runs
// leaves) read back merged: newest first by (timestamp, path); equal pairs
// come in the order of the runs and, within one, in its own order, so that
// the whole is the stable sort of the runs' lists one after another.
struct MergedExposures {
  std::vector<RecordFileReader> files;
  std::vector<ExposureRecord> current;  // the next exposure of each run
  std::vector<size_t> waiting;          // runs with an exposure left, as a heap
  size_t taken = kNoRun;                // run of the exposure handed out last
  static constexpr size_t kNoRun = static_cast<size_t>(-1);
};

// Opens the run files `runs` for merging. Throws std::runtime_error naming
// a run file that cannot be read.
MergedExposures open_merged_exposures(const std::vector<std::filesystem::path>& runs);

// The next exposure of the merge, valid until the next call, or null once
// every run is read. Throws std::runtime_error naming a damaged run file.
const ExposureRecord* next_merged_exposure(MergedExposures& merge);

}  // namespace kessalo
