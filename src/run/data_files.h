// The data files a report run leaves beside the website: the analysis file
// (the whole result in machine-readable form, and the next run's cache) and
// the semicolon-separated summary file, newest log first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/fits_cache.h"
#include "base/stage_progress.h"
#include "report/nights.h"
#include "report/report.h"

namespace kessalo {

// The summary file, directly in the output folder.
inline constexpr std::string_view SUMMARY_CSV = "nina_log_summary.csv";

// The logs' images as the scans reported them, for the image metadata
// database: `as_reported[i]` are those of `reports[i]`, and the result
// points into `as_reported` and keeps its own copies of the paths, so that
// the refresh may run while later steps change the reports.
std::vector<LogImages> images_as_reported(std::span<const Report> reports,
                                          std::span<const ExposureList> as_reported);

// Refreshes the image metadata database from `images`. Returns the number
// of rows written; a failure there only gives 0, since the report does not
// depend on the database. Reports the stage "database" through
// `stage_progress`.
int64_t refresh_image_metadata(std::span<const LogImages> images,
                               const StageCallback& stage_progress = {});

// Writes the analysis file and the summary file into `out_dir`, each
// replacing its old file atomically, from the reports as the run's steps
// left them (duplicates marked, log files linked, exposures compacted and
// summed) and their nights (build_nights), which the analysis file stores
// under `nights` before the reports; they are not changed. `root` is the
// run's resolved search folder and `image_metadata_rows` what
// refresh_image_metadata returned.
// `report_done`, when given, is called after each report is written into
// the analysis file. Throws std::filesystem::filesystem_error naming the
// path when a file cannot be written.
void save_data(std::span<const Report> reports, std::span<const Night> nights,
               const std::filesystem::path& out_dir, const std::filesystem::path& root,
               bool include_subfolders, int64_t image_metadata_rows,
               const std::function<void()>& report_done = {});

}  // namespace kessalo
