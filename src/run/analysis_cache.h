// The previous run's analysis file read back as a cache. A stored report is
// taken over instead of scanning its log again when the log file still has
// the stored size and modification time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "report/report.h"

namespace kessalo {

// The analysis file, directly in the output folder.
inline constexpr std::string_view REPORT_CACHE = "nina_log_analysis.json";
// Written into the analysis file; a stored report with another tag is not
// trusted for logs up to SCHEMA_RESCAN_MAX_BYTES.
inline constexpr std::string_view ANALYSIS_SCHEMA = "kessalo-2026-12-18.1";
// Larger logs are too costly to rescan for a mere schema change.
inline constexpr int64_t SCHEMA_RESCAN_MAX_BYTES = 512 * 1024 * 1024;

// Where the reports of the analysis file lie in it, written beside it:
// the next run reads only the reports it can take over, from a file that is
// still the one the index describes (the same size and time), instead of
// the whole file. Without it, or for any other file, the whole file is read.
inline constexpr std::string_view REPORT_INDEX = "nina_log_analysis.index";

// Where one report's mapping lies in the analysis file, and the size of its
// log as the report stores it.
struct StoredReportPlace {
  uint64_t offset = 0;
  uint64_t length = 0;
  int64_t size = 0;
};

// Writes the index of the analysis file just written into `out_dir`, whose
// reports lie at `places`. Throws std::filesystem::filesystem_error naming
// the path when it cannot be written.
void write_analysis_index(const std::filesystem::path& out_dir,
                          std::span<const StoredReportPlace> places);

// Stored reports by lookup key (path_lookup_key of the resolved log path).
using ReportCache = std::unordered_map<std::string, Report>;

// Every usable report of the analysis file in `out_dir` (report_from_json),
// with the file's `analysis_schema` when that is text. A report without
// `path` is placed by `relpath` below
// `root`; a later report with the same key replaces an earlier one. A
// missing or damaged file gives an empty cache and items that are not
// mappings are skipped; never throws for content. Reports whose stored
// `size` is not above `min_size` are left out, for a caller that can take
// over only larger logs; when the index describes the file, only the
// others are read. The file is read as a stream, and each kept
// report's exposures (stored_exposure) go into a file of their own in the
// spill folder of `out_dir` as they are read, which the report names, so
// that neither the file nor the exposures of its reports stand in memory
// together. Throws
// std::filesystem::filesystem_error naming the path when such a file cannot
// be written.
ReportCache load_report_cache(const std::filesystem::path& out_dir,
                              const std::filesystem::path& root, int64_t min_size = 0);

// True when the stored `report` still describes the log file at `log`: same
// size in bytes, same local modification time to the second, and the current
// schema tag unless the log is larger than SCHEMA_RESCAN_MAX_BYTES. A file
// that cannot be examined never matches.
bool cache_matches(const Report& report, const std::filesystem::path& log);

}  // namespace kessalo
