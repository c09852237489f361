// The analysis cache on an arbitrary analysis file. Loading never throws for
// content; every report it keeps must then survive the steps a run takes
// with it: the cache check against a log, compaction and writing it back.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/json_file.h"
#include "fuzz_support.h"
#include "report/compacted_exposures.h"
#include "report/report_json.h"
#include "report/spill_folder.h"
#include "run/analysis_cache.h"

using namespace kessalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path out_dir = fuzz::scratch_folder() / "report";
  const std::filesystem::path root = fuzz::scratch_folder() / "search";
  const std::filesystem::path file = out_dir / std::string(REPORT_CACHE);
  fuzz::write_bytes(file, fuzz::bytes_of(data, size));

  std::filesystem::create_directories(out_dir / SPILL_FOLDER);
  size_t index = 0;
  for (auto& [key, report] : load_report_cache(out_dir, root)) {
    (void)cache_matches(report, file);
    compact_report_exposures(
        report, exposure_spill_file(out_dir / SPILL_FOLDER, COMPACTED_EXPOSURE_FILES, index++));
    std::string text;
    append_report_json(text, report, JsonStyle{2, "\n"}, 0);
    fuzz::require(!Json::parse(text, nullptr, false).is_discarded(),
                  "a compacted report's JSON text reads back");
  }
  return 0;
}
