// The previous run's analysis file read back as a cache. A stored report is
// taken over instead of scanning its log again when the log file still has
// the stored size and modification time; this file also defines the
// compacted form in which reports are stored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/json.h"
#include "base/json_file.h"

namespace kessalo {

// The analysis file, directly in the output folder.
inline constexpr std::string_view REPORT_CACHE = "nina_log_analysis.json";
// Written into the analysis file; a stored report with another tag is not
// trusted for logs up to SCHEMA_RESCAN_MAX_BYTES.
inline constexpr std::string_view ANALYSIS_SCHEMA = "kessalo-2026-05-22.2";
// Larger logs are too costly to rescan for a mere schema change.
inline constexpr int64_t SCHEMA_RESCAN_MAX_BYTES = 512 * 1024 * 1024;

// Stored reports by lookup key (path_lookup_key of the resolved log path).
using ReportCache = std::unordered_map<std::string, Json>;

// Every usable report of the analysis file in `out_dir`, its exposures
// normalised and tagged with the file's `analysis_schema` under
// `_analysis_schema`. A report without `path` is placed by `relpath` below
// `root`; a later report with the same key replaces an earlier one. A
// missing or damaged file gives an empty cache and items that are not
// mappings are skipped; never throws for content. Reports whose stored
// `size` is not above `min_size` are left out, for a caller that can take
// over only larger logs. The file is read as a stream, and each kept
// report's exposures go into a file of their own in the spill folder of
// `out_dir` as they are read (named under `_exposure_file`, see
// for_each_report_exposure), so that neither the file nor the exposures of
// its reports stand in memory together. Throws
// std::filesystem::filesystem_error naming the path when such a file cannot
// be written.
ReportCache load_report_cache(const std::filesystem::path& out_dir,
                              const std::filesystem::path& root, int64_t min_size = 0);

// Gives a stored exposure mapping the eight exposure values (empty text when
// missing) and `metadata_source` ("log" when missing), and an empty
// `frame_type` the one its path or message names. Leaves anything that is
// not a mapping as it is.
void normalize_cached_exposure(Json& exposure);

// True when the stored `report` still describes the log file at `log`: same
// size in bytes, same local modification time to the second, and the current
// schema tag unless the log is larger than SCHEMA_RESCAN_MAX_BYTES. A file
// that cannot be examined never matches.
bool cache_matches(const Json& report, const std::filesystem::path& log);

// Appends the JSON text of the report as the analysis file stores it, laid
// out as append_json lays out a mapping at nesting `depth`: without
// `entries` and the run-only keys (leading underscore), with `entry_count`
// (the spilled row count, else the number of its own rows), compacted
// exposures, and after them their integration summary under `integration`,
// made afresh (a stored one is dropped). The exposures are appended one at a
// time, and `flush` (when given) is called whenever `out` has grown past a
// piece of text and may hand it on and empty it, so that a log's exposures
// never stand in memory as text. Returns the summary as written. Does not
// change `report`; throws what reading its exposures throws.
Json append_compact_report(std::string& out, const Json& report, const JsonStyle& style,
                           int depth, const std::function<void(std::string&)>& flush = {});

}  // namespace kessalo
