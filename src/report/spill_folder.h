// The spill folder: where a run keeps, while it goes on, the rows of each
// scanned log until that log's pages are written and the exposures of each
// log until the end of the run, so that a run holds those of one log at a
// time. It lies directly in the output folder and exists only while a run
// goes on. This unit names its files and creates and removes the folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace kessalo {

// The spill folder's name in the output folder.
inline constexpr std::string_view SPILL_FOLDER = "_entry-cache";

// True for a name that runs give the files they write into the spill
// folder: a row file or an exposure file.
bool is_spill_file_name(std::string_view name);

// Creates the spill folder of `out_dir` when it is missing. Throws
// std::filesystem::filesystem_error naming the path when a file or a link
// stands under its name: the run neither writes through it nor deletes it.
void prepare_spill_folder(const std::filesystem::path& out_dir);

// Deletes the files that runs listed as written into the spill folder of
// `out_dir` (RECORD_FILE_LIST, spill file names only), then the list when
// every file it names is gone, then the folder when nothing else is left in
// it. Anything else there, and a file or link under the folder's name, is
// left alone; returns false when something was left for that reason, true
// when the folder is gone or was never there. Ignores failures to delete:
// a run that fails leaves its files, and their list, for the next one.
bool remove_spill_folder(const std::filesystem::path& out_dir);

// The row file of the log at `log` in the spill folder of `out_dir`: the
// SHA-1 of the log's resolved path, case-folded, as 40 lower-case hex
// digits, then ".rows". Creates nothing.
std::filesystem::path row_spill_file(const std::filesystem::path& out_dir,
                                     const std::filesystem::path& log);

// The row files of a run's logs, in the order of `logs`: each log's
// row_spill_file, except that a log whose file an earlier log of the list
// already has gets that name with "-" and its position before ".rows".
// Paths that differ only in letter case are one file on Windows but two
// logs where the file system tells them apart, and two logs must not share
// rows.
std::vector<std::filesystem::path> row_spill_files(const std::filesystem::path& out_dir,
                                                   std::span<const std::filesystem::path> logs);

// The exposure files a run keeps in the spill folder, by what they hold: a
// log's exposures, a report's taken over from the analysis file, a report's
// compacted exposures, and the sorted runs of the exposures page.
inline constexpr std::string_view LOG_EXPOSURE_FILES = "exposures";
inline constexpr std::string_view STORED_EXPOSURE_FILES = "stored-exposures";
inline constexpr std::string_view COMPACTED_EXPOSURE_FILES = "compacted-exposures";
inline constexpr std::string_view EXPOSURE_RUN_FILES = "exposure-run";

// The exposure file number `index` of the kind `kind` (one of the four
// above) in `spill_dir`: the kind, "-", the number and ".bin". A file merged
// from others may add further "-" and numbers before ".bin"; all these are
// spill file names. Creates nothing.
std::filesystem::path exposure_spill_file(const std::filesystem::path& spill_dir,
                                          std::string_view kind, size_t index);

// The exposure file of the log at position `index` of the run's list of
// logs, in the spill folder of `out_dir`. Creates nothing.
std::filesystem::path log_exposure_file(const std::filesystem::path& out_dir, size_t index);

}  // namespace kessalo
