/*
 * Replaces the exposures of reports by their compacted form, one spill file per report, and
 * deletes exposure files that are no longer wanted.
 */
#include "report/compacted_exposures.h"

#include <system_error>
#include <utility>
#include <vector>

#include "analysis/exposure_compaction.h"
#include "base/parallel.h"
#include "platform/platform.h"
#include "report/spill_folder.h"

namespace kessalo {

void compact_report_exposures(Report& report, const std::filesystem::path& file) {
  std::vector<ExposureRecord> compacted = compact_exposures(report.exposures);
  // Has to precede the next statement, which moves `compacted` away.
  report.integration = integration_of_exposures(compacted);
  // The earlier file's name is lost here, so whoever wants to delete that file must have copied
  // the list beforehand.
  report.exposures = ExposureList{.held = std::move(compacted), .file = {}};
  spill_exposure_list(report.exposures, file);
}

void compact_run_exposures(std::vector<Report>& reports, const std::filesystem::path& out_dir,
                           unsigned jobs, const std::function<void()>& report_done) {
  const std::filesystem::path spill_dir = out_dir / SPILL_FOLDER;
  // Each index touches only its own report and file.
  for_each_parallel(reports.size(), jobs, [&](size_t i) {
    compact_report_exposures(reports[i],
                             exposure_spill_file(spill_dir, COMPACTED_EXPOSURE_FILES, i));
    // May run on several threads at once, so the callback must allow that.
    if (report_done) report_done();
  });
}

void remove_exposure_files(std::span<const ExposureList> lists) {
  for (const ExposureList& list : lists) {
    if (list.file.empty()) continue;
    std::error_code ignored;
    std::filesystem::remove(platform::path_from_text(list.file), ignored);
  }
}

}  // namespace kessalo
