// The rows of a scanned log live in a spill file of their own from the scan
// until that log's pages are written, and its exposures in another until the
// end of the run, so that a run holds the rows and exposures of one log at a
// time. The spill folder exists only while a run is going on.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/log_report.h"
#include "base/json.h"

namespace kessalo {

// The spill folder, directly in the output folder.
inline constexpr std::string_view ENTRY_CACHE_DIR = "_entry-cache";

// The spill file of the log at `log` in the spill folder of `out_dir`: the
// SHA-1 of the log's resolved path, case-folded, as 40 lower-case hex digits,
// then ".json". Creates nothing.
std::filesystem::path entry_cache_file(const std::filesystem::path& out_dir,
                                       const std::filesystem::path& log);

// The spill files of a run's logs, in the order of `logs`: each log's
// entry_cache_file, except that a log whose file an earlier log of the list
// already has gets that name with "-" and its position before ".json". Paths
// that differ only in letter case are one file on Windows but two logs where
// the file system tells them apart, and two logs must not share rows.
std::vector<std::filesystem::path> entry_cache_files(
    const std::filesystem::path& out_dir, std::span<const std::filesystem::path> logs);

// The exposure file of the log at position `index` of the run's list of
// logs, in the spill folder of `out_dir`. Creates nothing.
std::filesystem::path exposure_cache_file(const std::filesystem::path& out_dir, size_t index);

// Moves the rows under `entries` of `report` into the log's spill file (one
// line of JSON), leaving an empty list, the file's path under
// `_entries_cache` and the row count under `_entry_count`. A report without
// rows gets its `entry_count` as `_entry_count` and no file. Throws
// std::filesystem::filesystem_error naming the path when the spill folder or
// file cannot be written.
void spill_report_entries(Json& report, const std::filesystem::path& out_dir,
                          const std::filesystem::path& log);

// Scans the log at `log` with rows and writes each row into `spill_file`
// (its file of entry_cache_files) as the scan reaches it, so that the rows
// of a log never stand in memory all at once. Returns the report dictionary
// as spill_report_entries leaves it after report_to_dict; the spill file has
// the same content. Throws std::filesystem::filesystem_error naming the
// path when the spill file cannot be written, and what scan_log throws.
Json scan_log_into_spill(const std::filesystem::path& log,
                         const std::filesystem::path& search_folder,
                         const std::filesystem::path& spill_file);

// Appends the one-line JSON text of `entry` as it stands in a spill file:
// the text append_json writes for entry_to_json(entry).
void append_entry_json(std::string& out, const LogEntry& entry);

// The rows of `report`: its own non-empty `entries`, else the content of its
// spill file, else an empty list. A missing or damaged spill file gives an
// empty list. Does not change `report`.
Json entries_for_report(const Json& report);

// Deletes the spill file of `report`, if it has one, once its rows are no
// longer needed. Deleting each file when its log is done spreads the cost of
// freeing its blocks over the run; all at once at the end it took seconds.
void remove_entry_spill(const Json& report);

}  // namespace kessalo
