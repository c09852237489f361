/*
 * Reads the reports stored in the output folder, decides whether each still describes its log on
 * disk, and shapes new reports for storing. load_report_cache completes the exposures of each
 * stored report and stamps the schema of the whole analysis file into it as `_analysis_schema`.
 * cache_matches depends on that stamp, and compact_report_for_cache drops it again with the other
 * underscore keys.
 */
#include "pipeline/analysis_cache.h"

#include <algorithm>
#include <chrono>

#include "analysis/exposure_compaction.h"
#include "analysis/exposure_spill.h"
#include "analysis/exposures.h"
#include "base/json_file.h"
#include "base/local_time.h"
#include "base/text.h"
#include "pipeline/data_files.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

constexpr std::string_view kExposureValueKeys[] = {"exposure", "filter", "gain",   "offset",
                                                   "bin",      "width",  "height", "frame_type"};

// weakly_canonical resolves links in the part of the path that exists and keeps the rest, so a log
// deleted since the last run still gets a path. The caller must look at `error` before using the
// result.
std::filesystem::path resolved(const std::filesystem::path& path, std::error_code& error) {
  const auto absolute = std::filesystem::absolute(path, error);
  if (error) return {};
  return std::filesystem::weakly_canonical(absolute, error);
}

// Where a stored report's log lies: its `path`, else its `relpath` below the
// search folder. Relative paths are written with backslashes.
std::filesystem::path stored_log_path(const Json& report, const std::filesystem::path& root) {
  std::string path = text_of(report, "path");
  if (!path.empty()) return platform::path_from_text(path);
  std::string relative = text_of(report, "relpath");
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return root / platform::path_from_text(relative);
}

}  // namespace

// Lookups must pass a path resolved the way load_report_cache resolves it, or the stored report is
// not found. Lower-casing makes paths that differ only in case share one key.
std::string report_lookup_key(const std::filesystem::path& resolved_log) {
  return to_lower(platform::path_text(resolved_log));
}

ReportCache load_report_cache(const std::filesystem::path& out_dir,
                              const std::filesystem::path& root) {
  // The analysis file only saves work: whatever cannot be read from it is
  // simply scanned again, so a damaged or foreign file is treated as absent.
  ReportCache cache;
  auto stored = read_json_file(out_dir / REPORT_CACHE);
  if (!stored || !stored->is_object()) return cache;
  const Json* schema = find_key(*stored, "analysis_schema");
  for (const Json& item : list_of(*stored, "reports")) {
    if (!item.is_object()) continue;
    std::error_code error;
    const auto log = resolved(stored_log_path(item, root), error);
    if (error) continue;
    Json report = item;
    normalize_cached_report(report);
    // Without a stored schema this is null, which cache_matches counts as not current.
    report["_analysis_schema"] = schema ? *schema : Json();
    // When two stored reports share a key, the later one in the file wins.
    cache.insert_or_assign(report_lookup_key(log), std::move(report));
  }
  return cache;
}

void normalize_cached_report(Json& report) {
  if (!report.is_object()) return;
  auto exposures = report.find("successful_exposures");
  if (exposures == report.end() || !exposures->is_array()) return;
  for (Json& exposure : *exposures) {
    if (!exposure.is_object()) continue;
    // Only absent keys are filled; a value already there is kept.
    for (std::string_view key : kExposureValueKeys) {
      if (!exposure.contains(key)) exposure[std::string(key)] = "";
    }
    if (!exposure.contains("metadata_source")) exposure["metadata_source"] = "log";
    // The loop above has already set an absent frame type to "", so absent and empty values both
    // reach this derivation from path and content.
    if (text_of(exposure, "frame_type").empty()) {
      const std::string path = text_of(exposure, "path");
      const std::string content = text_of(exposure, "content");
      exposure["frame_type"] = std::string(extract_frame_type_from_text({path, content}));
    }
  }
}

bool cache_matches(const Json& report, const std::filesystem::path& log) {
  std::error_code error;
  const auto size = std::filesystem::file_size(log, error);
  if (error) return false;
  const auto written = std::filesystem::last_write_time(log, error);
  if (error) return false;

  const Json* stored_size = find_key(report, "size");
  if (!stored_size || !stored_size->is_number_integer() ||
      int_of(*stored_size) != static_cast<int64_t>(size)) {
    return false;
  }
  // Times are compared as text, so the stored value must come from the same file_mtime_text
  // formatting.
  if (text_of(report, "mtime") != file_mtime_text(written)) return false;
  const Json* schema = find_key(report, "_analysis_schema");
  const bool current_schema = schema && schema->is_string() && *schema == ANALYSIS_SCHEMA;
  // An outdated schema forces a new scan only up to SCHEMA_RESCAN_MAX_BYTES, that size included; a
  // larger log keeps its stored report as long as size and time match.
  return current_schema || static_cast<int64_t>(size) > SCHEMA_RESCAN_MAX_BYTES;
}

Json compact_report_for_cache(const Json& report) {
  Json compact = Json::object();
  if (!report.is_object()) return compact;
  for (auto it = report.begin(); it != report.end(); ++it) {
    const std::string& key = it.key();
    if (key.starts_with('_') || key == "entries") continue;
    compact[key] =
        key == "successful_exposures" ? compact_exposure_items(report_exposures(report)) : *it;
  }
  // Spilling leaves `entries` empty, so the recorded count goes first: with 1200 rows spilled and
  // an empty list, 1200 is stored. Zero falls back to the size of the list. Either way this
  // replaces an `entry_count` copied by the loop.
  const int64_t spilled = int_of(report, "_entry_count");
  compact["entry_count"] =
      spilled != 0 ? spilled : static_cast<int64_t>(list_of(report, "entries").size());
  if (!compact.contains("successful_exposures")) {
    compact["successful_exposures"] = Json::array();
  }
  return compact;
}

}  // namespace kessalo
