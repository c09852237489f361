// The data files a report run leaves beside the website: the analysis file
// (the whole result in machine-readable form, and the next run's cache) and
// the semicolon-separated summary file, newest log first.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/stage_progress.h"
#include "base/version.h"

namespace kessalo {

// The summary file, directly in the output folder.
inline constexpr std::string_view SUMMARY_CSV = "nina_log_summary.csv";

// Refreshes the image metadata database from the reports' exposures (a
// failure there only records 0 rows), then writes the analysis file and the
// summary file into `out_dir`, each replacing its old file atomically.
// Returns the integration summary of each report's exposures, in the order
// of `reports`, as the analysis file stores it under `integration`.
// `root` is the run's resolved search folder. Reports the stages "database"
// and "analysis file" through `stage_progress`. Throws
// std::filesystem::filesystem_error naming the path when a file cannot be
// written.
std::vector<Json> save_data(const std::vector<Json>& reports, const std::filesystem::path& out_dir,
                            const std::filesystem::path& root, bool include_subfolders,
                            const StageCallback& stage_progress = {});

}  // namespace kessalo
