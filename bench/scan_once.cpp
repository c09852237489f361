// kessalo_scan_once LOG: scans one log the way the report run scans a log
// above the row limit (without rows) and prints what it counted, so that the
// scan alone can be timed from the shell next to other tools.
#include <cstdio>
#include <filesystem>

#include "analysis/log_scan.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kessalo_scan_once LOG\n");
    return 2;
  }
  const std::filesystem::path log = std::filesystem::absolute(argv[1]);
  const kessalo::LogReport report =
      kessalo::scan_log(log, log.parent_path(), /*capture_entries=*/false);
  if (!report.unreadable.empty()) {
    std::fprintf(stderr, "%s\n", report.unreadable.c_str());
    return 1;
  }
  std::printf("%lld lines, %lld records, %lld errors, %lld problems, %zu exposures\n",
              static_cast<long long>(report.line_count),
              static_cast<long long>(report.parsed_records),
              static_cast<long long>(report.level_counts.get("ERROR")),
              static_cast<long long>(report.issue_total + report.info_problem_total),
              report.successful_exposures.size());
  return 0;
}
