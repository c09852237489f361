// The log scan fed arbitrary bytes, once as a file through scan_log and once
// as text through scan_log_text. The first byte picks the mode: bit 0 keeps
// the rows, bit 1 names the file like a Target Scheduler log instead of a
// main log. The file's report, written as the analysis file stores it, must
// read back (the text scan's would be the same check at the same cost, which
// is most of this target's time).
#include <cstdint>
#include <filesystem>
#include <string>

#include "analysis/log_report.h"
#include "analysis/log_scan.h"
#include "base/json_file.h"
#include "fuzz_support.h"
#include "report/report_json.h"

using namespace kessalo;

namespace {

void check_written_report(LogReport&& scan) {
  std::string text;
  append_report_json(text, report_of_scan(std::move(scan)), JsonStyle{}, 0);
  fuzz::require(!Json::parse(text, nullptr, false).is_discarded(),
                "the report's JSON text reads back");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::use_scratch_user_folders();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool capture_entries = (data[0] & 1) != 0;
  const char* name = (data[0] & 2) != 0 ? "TS-20240115-210344-3.0.0.1234.5678.log"
                                        : "20240115-210344-3.0.0.1234.5678-202401.log";
  const std::string_view text = fuzz::bytes_of(data + 1, size - 1);

  const std::filesystem::path root = fuzz::scratch_folder() / "search";
  const std::filesystem::path log = root / "NINA" / "Logs" / name;
  fuzz::write_bytes(log, text);
  check_written_report(scan_log(log, root, capture_entries));

  LogReport report;
  scan_log_text(text, report, capture_entries);
  return 0;
}
