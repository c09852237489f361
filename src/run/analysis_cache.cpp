#include "run/analysis_cache.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/exposure_spill.h"
#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/record_file.h"
#include "base/local_time.h"
#include "report/report_json.h"
#include "report/spill_folder.h"
#include "run/stored_reports.h"
#include "platform/platform.h"

namespace kessalo {

namespace {

// Where a stored report's log lies: its `path`, else its `relpath` below the
// search folder. Relative paths are written with backslashes.
std::filesystem::path stored_log_path(const Report& report, const std::filesystem::path& root) {
  if (!report.path.empty()) return platform::path_from_text(report.path);
  std::string relative = report.relpath;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return root / platform::path_from_text(relative);
}

// Whether a stored report of this `size` (-1: not a whole number) can be
// taken over by a run that takes over only logs above `min_size`.
bool size_qualifies(int64_t size, int64_t min_size) {
  return min_size <= 0 || (size >= 0 && size > min_size);
}

// The index: a record file held whole whose first record names its format,
// the analysis file's size and time and its schema tag, and whose further
// records each give one report's place.
constexpr std::string_view kIndexFormat = "kessalo analysis index 1";
constexpr std::string_view kIndexWhat = "analysis index";

struct AnalysisIndex {
  std::string schema;
  std::vector<StoredReportPlace> places;
};

// The index of the analysis file in `out_dir`, when there is one and that
// file is still the one it describes.
std::optional<AnalysisIndex> current_index(const std::filesystem::path& out_dir) {
  const std::optional<std::string> bytes = read_file_bytes(out_dir / REPORT_INDEX);
  const std::optional<FileStamp> stamp = file_stamp(out_dir / REPORT_CACHE);
  if (!bytes || !stamp) return std::nullopt;
  AnalysisIndex index;
  try {
    RecordBytesReader reader(*bytes, kIndexWhat);
    if (!reader.next_record() || reader.text() != kIndexFormat) return std::nullopt;
    if (reader.number() != stamp->size || reader.number() != stamp->written) {
      return std::nullopt;
    }
    index.schema = reader.text();
    while (reader.next_record()) {
      StoredReportPlace& place = index.places.emplace_back();
      place.offset = static_cast<uint64_t>(reader.number());
      place.length = static_cast<uint64_t>(reader.number());
      place.size = reader.number();
      const auto file_size = static_cast<uint64_t>(stamp->size);
      if (place.offset > file_size || place.length > file_size - place.offset) {
        return std::nullopt;
      }
    }
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  return index;
}

}  // namespace

void write_analysis_index(const std::filesystem::path& out_dir,
                          std::span<const StoredReportPlace> places) {
  const std::optional<FileStamp> stamp = file_stamp(out_dir / REPORT_CACHE);
  std::string bytes;
  if (stamp) {
    append_record_text(bytes, kIndexFormat);
    append_record_number(bytes, stamp->size);
    append_record_number(bytes, stamp->written);
    append_record_text(bytes, ANALYSIS_SCHEMA);
    for (const StoredReportPlace& place : places) {
      append_record_number(bytes, static_cast<int64_t>(place.offset));
      append_record_number(bytes, static_cast<int64_t>(place.length));
      append_record_number(bytes, place.size);
    }
    append_record_end(bytes);
  }
  // Without a file to describe, an empty index describes none.
  replace_file(out_dir / REPORT_INDEX, [&bytes](std::ostream& out) { flush_text(out, bytes); });
}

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
            if (size && !size_qualifies(size->is_number_integer() ? int_of(*size) : -1,
                                        min_size)) {
              return false;
            }
            std::filesystem::create_directories(spill_dir);
            exposure_files.push_back(
                exposure_spill_file(spill_dir, STORED_EXPOSURE_FILES, exposure_files.size()));
            exposures.emplace(exposure_files.back());
            return true;
          },
      .exposure =
          [&](Json&& exposure) {
            if (!exposure.is_object()) return;  // every reader skips it
            write_exposure(*exposures, stored_exposure(exposure));
          },
      .report =
          [&](Json&& stored) {
            Report report = report_from_json(stored);
            std::optional<std::filesystem::path> log;
            if (size_qualifies(report.size, min_size)) {
              log = try_resolved_path(stored_log_path(report, root));
            }
            if (exposures) {
              exposures->close();
              // A report ruled out only after its exposures were read leaves
              // no file behind, nor does a list without a mapping.
              if (log && exposures->records() > 0) {
                report.exposures.file = platform::path_text(exposures->file());
              } else {
                std::error_code ignored;
                std::filesystem::remove(exposures->file(), ignored);
              }
              exposures.reset();
            }
            if (log) cache.insert_or_assign(path_lookup_key(*log), std::move(report));
          },
  };
  const auto forget_read = [&] {
    exposures.reset();
    for (const std::filesystem::path& file : exposure_files) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
    exposure_files.clear();
    cache.clear();
  };
  std::optional<Json> schema;
  if (const std::optional<AnalysisIndex> index = current_index(out_dir)) {
    std::vector<StoredReportRange> ranges;
    for (const StoredReportPlace& place : index->places) {
      if (size_qualifies(place.size, min_size)) ranges.push_back({place.offset, place.length});
    }
    if (read_stored_report_ranges(out_dir / REPORT_CACHE, ranges, sink)) {
      schema = Json(index->schema);
    } else {
      forget_read();  // and read the whole file below
    }
  }
  if (!schema) schema = read_stored_reports(out_dir / REPORT_CACHE, sink);
  if (!schema) {
    forget_read();
    return {};
  }
  if (schema->is_string()) {
    for (auto& [key, report] : cache) report.analysis_schema = schema->get<std::string>();
  }
  return cache;
}

bool cache_matches(const Report& report, const std::filesystem::path& log) {
  std::error_code error;
  const auto size = std::filesystem::file_size(log, error);
  if (error) return false;
  const auto written = std::filesystem::last_write_time(log, error);
  if (error) return false;

  if (report.size != static_cast<int64_t>(size)) return false;
  if (report.mtime != file_mtime_text(written)) return false;
  const bool current_schema = report.analysis_schema == ANALYSIS_SCHEMA;
  return current_schema || static_cast<int64_t>(size) > SCHEMA_RESCAN_MAX_BYTES;
}

}  // namespace kessalo
