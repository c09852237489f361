// The rows of a scanned log live in a spill file of their own from the scan
// until that log's pages are written, so that a run holds the rows of one log
// at a time. The spill folder exists only while a run is going on.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/json.h"

namespace kessalo {

// The spill folder, directly in the output folder.
inline constexpr std::string_view ENTRY_CACHE_DIR = "_entry-cache";

// The spill file of the log at `log` in the spill folder of `out_dir`: the
// SHA-1 of the log's resolved path, case-folded, as 40 lower-case hex digits,
// then ".json". Creates nothing.
std::filesystem::path entry_cache_file(const std::filesystem::path& out_dir,
                                       const std::filesystem::path& log);

// Moves the rows under `entries` of `report` into the log's spill file (one
// line of JSON), leaving an empty list, the file's path under
// `_entries_cache` and the row count under `_entry_count`. A report without
// rows gets its `entry_count` as `_entry_count` and no file. Throws
// std::filesystem::filesystem_error naming the path when the spill folder or
// file cannot be written.
void spill_report_entries(Json& report, const std::filesystem::path& out_dir,
                          const std::filesystem::path& log);

// The rows of `report`: its own non-empty `entries`, else the content of its
// spill file, else an empty list. A missing or damaged spill file gives an
// empty list. Does not change `report`.
Json entries_for_report(const Json& report);

}  // namespace kessalo
