// The first stages of a report run, up to duplicate marking, as a step of
// their own: generate_report (run/report_run.h) goes on from their result,
// and tests look at it before anything is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/stage_progress.h"
#include "platform/platform.h"
#include "report/report.h"
#include "run/report_run.h"
#include "site/page_records.h"

namespace kessalo {

// The reports of one run, in discovery order, after duplicate marking.
struct CollectedReports {
  std::filesystem::path search_folder;  // resolved
  std::filesystem::path output_folder;  // resolved
  std::vector<Report> reports;
  int64_t reused = 0;
  // What the previous run recorded of each log's pages; a log whose pages
  // are likely to stand was scanned without keeping its rows.
  PageRecords page_records;
  // Holds the output folder until the run is done with it.
  platform::File run_lock;
};

// Stages up to duplicate marking: resolves the folders, discovers the logs,
// creates the output folder, takes its lock and scans (or reuses) every log,
// different logs on up to `jobs` threads (0: one per core) with the same
// result as one thread. Throws NoLogsFoundError before touching the output
// folder when nothing is found and `allow_empty` is false, and
// std::runtime_error naming the other run, before changing anything in the
// output folder, when another run holds it. Reports the stage "scan"
// through `stage_progress` once the logs are found.
CollectedReports collect_reports(const std::filesystem::path& search_folder,
                                 const std::filesystem::path& output_folder,
                                 const ProgressCallback& progress,
                                 bool include_subfolders = true, bool allow_empty = false,
                                 unsigned jobs = 0, const StageCallback& stage_progress = {});

}  // namespace kessalo
