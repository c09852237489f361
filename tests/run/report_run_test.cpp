// How far a run is, as the window's and the terminal's bars hear it: every
// stage in order, each counting its items from 0 to its total, on one
// thread or several.
#include "run/report_run.h"

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace kessalo {
namespace {

using testing::write_file;

constexpr std::string_view kLog =
    "2024-01-15T21:03:44.0000|INFO|App.cs|Start|10|Starting\r\n"
    "2024-01-15T21:04:00.0000|ERROR|Camera.cs|Capture|22|Camera not connected\r\n";

TEST(RunStages, EveryStageCountsUpToItsTotalBeforeTheNextOneShows) {
  testing::ScopedTempDir dir;
  const auto root = dir / "search";
  write_file(root / "NINA/Logs/20240115-210344-3.0.0.1234.5678-202401.log", kLog);
  write_file(root / "NINA/Logs/20240116-210344-3.0.0.1234.5678-202401.log", "no records\r\n");
  // A copy of the first log: scanned and written into the data files, but
  // it gets no pages of its own.
  write_file(root / "Backup/NINA/20240115-210344-3.0.0.1234.5678-202401.log", kLog);
  const std::pair<RunStage, int64_t> totals[] = {
      {RunStage::scan, 3},
      {RunStage::database, 6},       // two passes over each report
      {RunStage::analysis_file, 6},  // compacted, then written
      {RunStage::pages, 3}};         // two logs and the summary pages
  for (unsigned jobs : {1u, 2u}) {
    std::mutex mutex;
    std::vector<StageProgress> heard;
    generate_report(root, dir / ("out" + std::to_string(jobs)), {}, true, false, jobs,
                    [&](const StageProgress& progress) {
                      const std::lock_guard<std::mutex> lock(mutex);
                      heard.push_back(progress);
                    });
    // The data files are written beside the pages, but what is heard moves
    // forward only: stage by stage, each from 0 to its total.
    size_t at = 0;
    for (const auto& [stage, total] : totals) {
      ASSERT_LT(at, heard.size()) << "jobs " << jobs;
      EXPECT_EQ(heard[at].stage, stage) << "jobs " << jobs << ", report " << at;
      int64_t done = -1;
      for (; at < heard.size() && heard[at].stage == stage; ++at) {
        EXPECT_EQ(heard[at].total, total) << "jobs " << jobs << ", report " << at;
        EXPECT_GT(heard[at].done, done) << "jobs " << jobs << ", report " << at;
        done = heard[at].done;
      }
      EXPECT_EQ(done, total) << "jobs " << jobs;
    }
    EXPECT_EQ(at, heard.size()) << "jobs " << jobs;
  }
}

}  // namespace
}  // namespace kessalo
