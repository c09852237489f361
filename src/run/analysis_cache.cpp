#include "run/analysis_cache.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "analysis/exposure_compaction.h"
#include "analysis/exposure_spill.h"
#include "analysis/exposures.h"
#include "base/json_file.h"
#include "base/paths.h"
#include "base/local_time.h"
#include "base/text.h"
#include "report/row_spill.h"
#include "report/spill_folder.h"
#include "report/integration.h"
#include "run/data_files.h"
#include "run/stored_reports.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

// Text handed on at a time while a report's exposures are written.
constexpr size_t kPieceBytes = 1 << 20;

constexpr std::string_view kExposureValueKeys[] = {"exposure", "filter", "gain",   "offset",
                                                   "bin",      "width",  "height", "frame_type"};

// Where a stored report's log lies: its `path`, else its `relpath` below the
// search folder. Relative paths are written with backslashes.
std::filesystem::path stored_log_path(const Json& report, const std::filesystem::path& root) {
  std::string path = text_of(report, "path");
  if (!path.empty()) return platform::path_from_text(path);
  std::string relative = text_of(report, "relpath");
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return root / platform::path_from_text(relative);
}

// Whether a stored report of this `size` value can be taken over by a run
// that takes over only logs above `min_size`.
bool size_qualifies(const Json* size, int64_t min_size) {
  return min_size <= 0 || (size && size->is_number_integer() && int_of(*size) > min_size);
}

}  // namespace

ReportCache load_report_cache(const std::filesystem::path& out_dir,
                              const std::filesystem::path& root, int64_t min_size) {
  // The analysis file only saves work: whatever cannot be read from it is
  // simply scanned again, so a damaged or foreign file is treated as absent.
  ReportCache cache;
  const std::filesystem::path spill_dir = out_dir / SPILL_FOLDER;
  std::vector<std::filesystem::path> exposure_files;
  std::optional<RecordFileWriter> exposures;
  const StoredReportSink sink{
      .exposures_wanted =
          [&](const Json& report) {
            // A report whose size is read before its exposures and rules it
            // out never needs them.
            const Json* size = find_key(report, "size");
            if (size && !size_qualifies(size, min_size)) return false;
            std::filesystem::create_directories(spill_dir);
            exposure_files.push_back(
                exposure_spill_file(spill_dir, STORED_EXPOSURE_FILES, exposure_files.size()));
            exposures.emplace(exposure_files.back());
            return true;
          },
      .exposure =
          [&](Json&& exposure) {
            if (!exposure.is_object()) return;  // every reader skips it
            normalize_cached_exposure(exposure);
            write_exposure(*exposures, exposure_record_of(exposure));
          },
      .report =
          [&](Json&& report) {
            std::optional<std::filesystem::path> log;
            if (size_qualifies(find_key(report, "size"), min_size)) {
              log = try_resolved_path(stored_log_path(report, root));
            }
            if (exposures) {
              exposures->close();
              // A report ruled out only after its exposures were read leaves
              // no file behind, nor does a list without a mapping.
              if (log && exposures->records() > 0) {
                report[std::string(EXPOSURE_FILE_KEY)] = platform::path_text(exposures->file());
              } else {
                std::error_code ignored;
                std::filesystem::remove(exposures->file(), ignored);
              }
              exposures.reset();
            }
            if (log) cache.insert_or_assign(path_lookup_key(*log), std::move(report));
          },
  };
  const std::optional<Json> schema = read_stored_reports(out_dir / REPORT_CACHE, sink);
  if (!schema) {
    exposures.reset();
    for (const std::filesystem::path& file : exposure_files) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
    return {};
  }
  for (auto& [key, report] : cache) report["_analysis_schema"] = *schema;
  return cache;
}

void normalize_cached_exposure(Json& exposure) {
  if (!exposure.is_object()) return;
  for (std::string_view key : kExposureValueKeys) {
    if (!exposure.contains(key)) exposure[std::string(key)] = "";
  }
  if (!exposure.contains("metadata_source")) exposure["metadata_source"] = "log";
  if (text_of(exposure, "frame_type").empty()) {
    const std::string path = text_of(exposure, "path");
    const std::string content = text_of(exposure, "content");
    exposure["frame_type"] = std::string(extract_frame_type_from_text({path, content}));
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
  if (text_of(report, "mtime") != file_mtime_text(written)) return false;
  const Json* schema = find_key(report, "_analysis_schema");
  const bool current_schema = schema && schema->is_string() && *schema == ANALYSIS_SCHEMA;
  return current_schema || static_cast<int64_t>(size) > SCHEMA_RESCAN_MAX_BYTES;
}

Json append_compact_report(std::string& out, const Json& report, const JsonStyle& style,
                           int depth, const std::function<void(std::string&)>& flush) {
  // The mapping without its exposures and their summary, which take their
  // place in it when the text is written; the summary, made from the
  // compacted exposures so that an image reported twice counts once, stands
  // right after them.
  Json compact = Json::object();
  const std::string summary_key(INTEGRATION_KEY);
  if (report.is_object()) {
    for (auto it = report.begin(); it != report.end(); ++it) {
      const std::string& key = it.key();
      if (key.starts_with('_') || key == "entries" || key == summary_key) continue;
      compact[key] = key == "successful_exposures" ? Json() : *it;
      if (key == "successful_exposures") compact[summary_key] = Json();
    }
  }
  const int64_t spilled = int_of(report, ROW_COUNT_KEY);
  compact["entry_count"] =
      spilled != 0 ? spilled : static_cast<int64_t>(list_of(report, "entries").size());
  if (!compact.contains("successful_exposures")) {
    compact["successful_exposures"] = Json();
    compact[summary_key] = Json();
  }

  IntegrationSummary summary;
  const bool one_line = style.indent < 0;
  out += '{';
  bool first = true;
  for (auto it = compact.begin(); it != compact.end(); ++it) {
    if (!first) out += one_line ? ", " : ",";
    first = false;
    append_json_line_start(out, style, depth + 1);
    append_json_string(out, it.key());
    out += ": ";
    if (it.key() == summary_key) {
      append_json(out, integration_json(summary), style, depth + 1);
      continue;
    }
    if (it.key() != "successful_exposures") {
      append_json(out, *it, style, depth + 1);
      continue;
    }
    const std::vector<ExposureRecord> exposures = compact_report_exposures(report);
    summary = integration_of_exposures(exposures);
    if (exposures.empty()) {
      out += "[]";
      continue;
    }
    out += '[';
    for (size_t i = 0; i < exposures.size(); ++i) {
      if (i > 0) out += one_line ? ", " : ",";
      append_json_line_start(out, style, depth + 2);
      append_json(out, compacted_exposure_json(exposures[i]), style, depth + 2);
      if (flush && out.size() >= kPieceBytes) flush(out);
    }
    append_json_line_start(out, style, depth + 1);
    out += ']';
  }
  append_json_line_start(out, style, depth);
  out += '}';
  return integration_json(summary);
}

}  // namespace kessalo
