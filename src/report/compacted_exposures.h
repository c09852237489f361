// The run's step between the image metadata database, which wants every
// exposure as the log reported it, and the writers, which show one per
// image: each report's exposures are compacted once, kept in a file of
// their own and summed into its integration summary, so that the analysis
// file and the pages read the same compacted list without folding it again.
// The exposures as reported stay where they are until the database has
// read them, which it may do while the pages are being written.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "report/report.h"

namespace kessalo {

// Compacts the exposures of `report` (compact_exposures), writes them into
// the exposure file `file` and sums them into `report.integration`
// (replacing what it held). The report then holds its compacted exposures
// in that file, or none and no file when it has none. The file of the
// exposures it held before, as reported, is left for the caller, who may
// still want them, to delete (remove_exposure_files). Holds one report's
// compacted exposures in memory. Throws what reading its exposures and
// writing the file throw.
void compact_report_exposures(Report& report, const std::filesystem::path& file);

// compact_report_exposures for every report of a run, each into its
// numbered file of the spill folder of `out_dir` (which must exist), on up
// to `jobs` threads; `report_done`, when given, is called after each report
// (on any of them).
void compact_run_exposures(std::vector<Report>& reports, const std::filesystem::path& out_dir,
                           unsigned jobs = 1, const std::function<void()>& report_done = {});

// Deletes the files of `lists` (files of the spill folder, which goes at
// the end of the run anyway, so a failure is ignored).
void remove_exposure_files(std::span<const ExposureList> lists);

}  // namespace kessalo
