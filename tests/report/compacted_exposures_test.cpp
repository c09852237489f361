// The run's compaction step: each report's exposures folded once into a file
// of their own and summed, for the analysis file and the pages to read.
#include "report/compacted_exposures.h"

#include <atomic>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/exposure_compaction.h"
#include "report/spill_folder.h"
#include "test_support.h"

namespace kessalo {
namespace {

std::vector<ExposureRecord> read_back(const ExposureList& list) {
  // Gathers the records in the order they are delivered, so the tests can check the count and pick
  // records by index.
  std::vector<ExposureRecord> items;
  for_each_exposure(list, [&items](const ExposureRecord& item) { items.push_back(item); });
  return items;
}

TEST(CompactReportExposures, ReplacesTheExposureFileWithTheCompactedListAndItsSummary) {
  testing::ScopedTempDir dir;
  std::vector<ExposureRecord> scanned;
  // 4000 records share 3000 paths: records 3000 to 3999 repeat the paths of records 0 to 999.
  for (int i = 0; i < 4000; ++i) {
    scanned.push_back(ExposureRecord{.line_number = i + 1,
                                     .timestamp = "2024-01-02T03:04:05",
                                     .path = fmt::format("C:\\img\\{}.fits", i % 3000),
                                     .content = std::string(400, 'c'),
                                     .exposure = "60s",
                                     .frame_type = "LIGHT"});
  }
  Report report;
  report.exposures.held = scanned;
  spill_exposure_list(report.exposures, dir / "exposures-0.bin");
  // A summary read from an earlier analysis file is made afresh.
  report.integration[{.night = "1999-01-01", .frame_type = "", .filter = ""}] = {.images = 7};

  // Compaction points report.exposures at the new file; this copy, taken before, still names the
  // scan's file and can read and remove it.
  const ExposureList as_reported = report.exposures;
  compact_report_exposures(report, dir / "compacted-exposures-0.bin");
  EXPECT_EQ(report.exposures.file, (dir / "compacted-exposures-0.bin").string());
  // The scan's file stays for the database until the caller removes it.
  EXPECT_EQ(read_back(as_reported).size(), scanned.size());
  remove_exposure_files(std::span(&as_reported, 1));
  EXPECT_FALSE(std::filesystem::exists(dir / "exposures-0.bin"));
  // One record per path, in the order of first appearance.
  const std::vector<ExposureRecord> compacted = read_back(report.exposures);
  ASSERT_EQ(compacted.size(), 3000u);
  EXPECT_EQ(compacted[0].message_count, 2) << "the first thousand images were reported twice";
  EXPECT_EQ(compacted[2999].message_count, 1);
  // The 400 characters of content are cut to the limit.
  EXPECT_EQ(compacted[0].content.size(), EXPOSURE_CONTENT_LIMIT);
  EXPECT_EQ(compacted[0].line_number, 0);
  // 03:04 on 2 January counts towards the night that began on 1 January. Each image counts once
  // however often it was reported: 3000 × 60 s are 180000000000 microseconds. Comparing the whole
  // map also shows that the 1999 entry is gone.
  const IntegrationSummary expected = {
      {{.night = "2024-01-01", .frame_type = "LIGHT", .filter = ""},  // before noon
       {.images = 3000, .untimed = 0, .microseconds = 3000LL * 60 * 1000000}}};
  EXPECT_EQ(report.integration, expected);

  // A report without exposures gets no file name, no summary and no empty file on disk.
  Report none;
  compact_report_exposures(none, dir / "compacted-exposures-1.bin");
  EXPECT_EQ(none.exposures.file, "");
  EXPECT_TRUE(none.integration.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "compacted-exposures-1.bin"));
}

TEST(CompactRunExposures, NamesEachReportsFileInTheSpillFolderAndCountsReports) {
  testing::ScopedTempDir out;
  prepare_spill_folder(out.path());
  // The middle report stays empty, to show that it is counted but gets no file.
  std::vector<Report> reports(3);
  reports[0].exposures.held = {ExposureRecord{.path = "C:\\a.fits"}};
  // The paths differ only in letter case and are folded into one exposure.
  reports[2].exposures.held = {ExposureRecord{.path = "C:\\b.fits"},
                               ExposureRecord{.path = "C:\\B.fits"}};
  // Atomic, so that the count holds even when the callback runs on several threads.
  std::atomic<int> done = 0;
  compact_run_exposures(reports, out.path(), 2, [&done] { ++done; });
  EXPECT_EQ(done, 3);
  EXPECT_EQ(read_back(reports[2].exposures).size(), 1u) << "compacted by report";
  // Files are numbered by the report's place in the list: the third report gets number 2 although
  // the second has no file.
  EXPECT_EQ(reports[0].exposures.file,
            exposure_spill_file(out / SPILL_FOLDER, COMPACTED_EXPOSURE_FILES, 0).string());
  EXPECT_EQ(reports[1].exposures.file, "");
  EXPECT_EQ(reports[2].exposures.file,
            exposure_spill_file(out / SPILL_FOLDER, COMPACTED_EXPOSURE_FILES, 2).string());
  EXPECT_TRUE(remove_spill_folder(out.path())) << "the spill folder knows the files as its own";
}

}  // namespace
}  // namespace kessalo
