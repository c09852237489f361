// The rows of a scanned log live in a spill file of their own from the scan
// until that log's pages are written, and its exposures in another until the
// end of the run, so that a run holds the rows and exposures of one log at a
// time. The spill folder exists only while a run is going on. This unit
// writes the row spill files and reads them back for the detail pages.
#pragma once

#include <cstdint>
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

// True for the name of a file that runs write into the spill folder: a row
// spill file, an exposure file, or a temporary file of either.
bool is_spill_file_name(std::string_view name);

// Creates the spill folder of `out_dir` when it is missing. Throws
// std::filesystem::filesystem_error naming the path when a file or a link
// stands under its name: the run neither writes through it nor deletes it.
void prepare_spill_folder(const std::filesystem::path& out_dir);

// Deletes the files that runs wrote into the spill folder of `out_dir` (by
// their names, is_spill_file_name), then the folder when nothing else is
// left in it. Anything else there, and a file or link under the folder's
// name, is left alone; returns false when something was left for that
// reason, true when the folder is gone or was never there. Ignores failures
// to delete: a run that fails leaves its files for the next one.
bool remove_spill_folder(const std::filesystem::path& out_dir);

// One physical line of a log as the detail pages need it. The texts have
// passed clean_text, except the timestamp, which is kept as written.
struct LogRow {
  int64_t line_number = 0;
  std::string timestamp;
  std::string level;
  std::string source;
  std::string member;
  // The message, or the whole line when the message is empty.
  std::string text;
  std::string category;
  bool is_problem = false;
};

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

// The exposure files a run keeps in the spill folder, by what they hold: a
// log's exposures, a report's taken over from the analysis file, and the
// sorted runs of the exposures page.
inline constexpr std::string_view LOG_EXPOSURE_FILES = "exposures";
inline constexpr std::string_view STORED_EXPOSURE_FILES = "stored-exposures";
inline constexpr std::string_view EXPOSURE_RUN_FILES = "exposure-run";

// The exposure file number `index` of the kind `kind` (one of the three
// above) in `spill_dir`: the kind, "-", the number and ".bin". A file merged
// from others may add further "-" and numbers before ".bin"; all these are
// spill file names. Creates nothing.
std::filesystem::path exposure_spill_file(const std::filesystem::path& spill_dir,
                                          std::string_view kind, size_t index);

// The exposure file of the log at position `index` of the run's list of
// logs, in the spill folder of `out_dir`. Creates nothing.
std::filesystem::path exposure_cache_file(const std::filesystem::path& out_dir, size_t index);

// Scans the log at `log` with rows and writes each row into `spill_file`
// (its file of entry_cache_files) as the scan reaches it, so that the rows
// of a log never stand in memory all at once: one line of JSON, the row
// mappings separated by a comma and a blank. Returns the report dictionary
// of report_to_dict with an empty `entries`, the file's path under
// `_entries_cache` and the row count under `_entry_count`; a log without
// rows leaves no file. Throws std::filesystem::filesystem_error naming the
// path when the spill file cannot be written, and what scan_log throws.
Json scan_log_into_spill(const std::filesystem::path& log,
                         const std::filesystem::path& search_folder,
                         const std::filesystem::path& spill_file);

// Appends the one-line JSON text of `entry` as it stands in a spill file:
// the text append_json writes for entry_to_json(entry).
void append_entry_json(std::string& out, const LogEntry& entry);

// The rows of the row mappings in `entries`, in list order; an item that is
// not a mapping gives an empty row, missing keys read as empty text or 0.
std::vector<LogRow> rows_from_entries(const Json& entries);

// The rows of `report`: its own non-empty `entries`, else the content of its
// spill file (`_entries_cache`), else none. A missing or damaged spill file
// gives no rows: a half-read list would show a log with lines missing. The
// file is parsed in pieces, so its text never stands in memory whole. Does
// not change `report`.
std::vector<LogRow> log_rows_for_report(const Json& report);

// Deletes the spill file of `report`, if it has one, once its rows are no
// longer needed. Deleting each file when its log is done spreads the cost of
// freeing its blocks over the run; all at once at the end it took seconds.
void remove_entry_spill(const Json& report);

}  // namespace kessalo
