// The report run: finds the logs below a search folder, scans each one (or
// takes it over from the previous analysis), marks duplicates and writes the
// results into the output folder. Progress is reported as lines of text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "base/stage_progress.h"

namespace kessalo {

// Logs up to this size are scanned with one row per line; larger ones
// without rows.
constexpr int64_t FULL_ROW_MAX_BYTES = 25 * 1024 * 1024;

// The file in the output folder by which a run holds that folder; it names
// the process that holds it. The system drops the hold when that process
// ends in any way, so the file itself may stay.
inline constexpr std::string_view RUN_LOCK_FILE = "kessalo-run.lock";

// Raised when no log was found and an empty report was not allowed.
class NoLogsFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised, when an empty report was not allowed, for a search folder that
// does not exist or is no folder: no log was found because there was
// nothing to search.
class SearchFolderError : public NoLogsFoundError {
 public:
  using NoLogsFoundError::NoLogsFoundError;
};

// Receives one progress line per call, one call at a time, on any of the
// run's threads; the lines come in the same order for any number of threads.
using ProgressCallback = std::function<void(std::string_view line)>;

// The search folder when the command line names none: the first of the
// usual N.I.N.A. places that exists, else the home folder.
std::filesystem::path default_root();
// The output folder when none is named: "nina-log-report" beside the
// executable.
std::filesystem::path default_output();

// The whole run, scans and detail pages on up to `jobs` threads (0: one per
// core); the files it writes do not depend on the number. Returns the path
// of the site's start page. Besides the progress lines, `stage_progress`
// hears how far each stage is (scan, database, analysis file, pages). Throws
// NoLogsFoundError (SearchFolderError when the search folder is missing or
// no folder), or the failure of any stage that cannot go on.
std::filesystem::path generate_report(const std::filesystem::path& search_folder,
                                      const std::filesystem::path& output_folder,
                                      const ProgressCallback& progress = {},
                                      bool include_subfolders = true, bool allow_empty = false,
                                      unsigned jobs = 0,
                                      const StageCallback& stage_progress = {});

}  // namespace kessalo
