#include "report/compacted_exposures.h"

#include <system_error>
#include <utility>
#include <vector>

#include "analysis/exposure_compaction.h"
#include "platform/platform.h"
#include "report/spill_folder.h"

namespace kessalo {

void compact_report_exposures(Report& report, const std::filesystem::path& file) {
  std::vector<ExposureRecord> compacted = compact_exposures(report.exposures);
  report.integration = integration_of_exposures(compacted);
  const std::string previous = std::exchange(report.exposures.file, std::string());
  report.exposures.held = std::move(compacted);
  spill_exposure_list(report.exposures, file);
  if (!previous.empty()) {
    std::error_code ignored;  // the spill folder goes at the end of the run anyway
    std::filesystem::remove(platform::path_from_text(previous), ignored);
  }
}

void compact_run_exposures(std::vector<Report>& reports, const std::filesystem::path& out_dir,
                           const std::function<void()>& report_done) {
  const std::filesystem::path spill_dir = out_dir / SPILL_FOLDER;
  for (size_t i = 0; i < reports.size(); ++i) {
    compact_report_exposures(reports[i],
                             exposure_spill_file(spill_dir, COMPACTED_EXPOSURE_FILES, i));
    if (report_done) report_done();
  }
}

}  // namespace kessalo
