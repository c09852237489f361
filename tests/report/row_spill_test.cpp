// A log's rows through its row file: written as the scan reaches them, read
// back for the pages as they are shown, or not at all when the file is
// damaged.
#include "report/row_spill.h"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/exposure_spill.h"
#include "report/spill_folder.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::write_file;

// Both overloads give tuples that hold the texts as views, so a LogRowView and a LogRow can be
// compared by content. The views point into the row's storage, so a tuple must not outlive the row
// it came from.
auto fields(const LogRowView& row) {
  return std::make_tuple(row.line_number, row.timestamp, row.level, row.source, row.member,
                         row.text, row.category, row.is_problem);
}

auto fields(const LogRow& row) {
  return std::make_tuple(row.line_number, std::string_view(row.timestamp),
                         std::string_view(row.level), std::string_view(row.source),
                         std::string_view(row.member), std::string_view(row.text),
                         std::string_view(row.category), row.is_problem);
}

const char* const kLogName = "20240115-210344-3.0.0.1-202401.log";

// A row shows what the analysis file would hold: invalid UTF-8 replaced,
// then texts repaired, except the timestamp; the raw line when the
// message is empty.
TEST(RowOfEntry, ShowsTheEntryAsTheAnalysisFileWouldHoldIt) {
  // Each text shows a different case. The byte \xff and the lone \xe4 are not valid UTF-8 and
  // become U+FFFD, the bytes EF BF BD. In the source, C3 83 C2 A4 is an "ä" encoded twice and is
  // repaired to C3 A4. The message is empty, so the raw line is shown, its four-byte character
  // unchanged.
  const LogEntry entry{.line_number = 7,
                       .timestamp = "2024-01-15T21:03\xff",
                       .level = "ERROR",
                       .source = "Cam\xC3\x83\xC2\xA4ra.cs",
                       .member = "R\xe4un",
                       .code_line = "10",
                       .message = "",
                       .raw = "   at X.Run \xF0\x9F\x98\x80",
                       .category = "Kamera",
                       .is_problem = true};
  const LogRow row = row_of_entry(entry);
  EXPECT_EQ(row.line_number, 7);
  EXPECT_EQ(row.timestamp, "2024-01-15T21:03\xEF\xBF\xBD");
  EXPECT_EQ(row.source, "Cam\xC3\xA4ra.cs");
  EXPECT_EQ(row.member, "R\xEF\xBF\xBDun");
  EXPECT_EQ(row.text, "   at X.Run \xF0\x9F\x98\x80");
  EXPECT_EQ(row.category, "Kamera");
  EXPECT_TRUE(row.is_problem);
}

TEST(ScanLogWithRows, WritesRowsAndExposuresToTheirFilesAndReadsThemBack) {
  testing::ScopedTempDir dir;
  const auto log = dir / "NINA" / "Logs" / kLogName;
  // Four lines make four rows: the second has no separators and still becomes a row of its own.
  // The third is the one that yields an exposure, and the last has its umlauts encoded twice.
  write_file(log,
             "2024-01-15T21:03:44.0000|INFO|A.cs|Run|10|Grüße \"x\"\n"
             "   at X.Run\n"
             "2024-01-15T21:05:00.0000|INFO|ImageSaveController.cs|Save|50|Saving image at "
             "C:\\img\\a.fits\n"
             "2024-01-15T21:05:01.0000|WARN|Cam\u00c3\u00a4ra.cs|R\u00c3\u00bcn|51|"
             "Gr\u00c3\u00bc\u00c3\u0178e\n");
  const auto rows_file = row_spill_file(dir / "out", log);
  const auto exposures_file = log_exposure_file(dir / "out", 0);
  const Report report = scan_log_with_rows(log, dir.path(), rows_file, exposures_file);

  // Rows and exposures are in their files by now, so the report itself holds neither, only the
  // file names and the row count.
  EXPECT_TRUE(report.entries.empty());
  EXPECT_TRUE(report.exposures.held.empty());
  EXPECT_EQ(report.exposures.file, exposures_file.string());
  EXPECT_EQ(report.row_count, 4);
  EXPECT_EQ(report.row_file, rows_file.string());
  const LogRows rows = log_rows_for_report(report);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].text, "Grüße \"x\"");
  EXPECT_EQ(rows[0].level, "INFO");
  EXPECT_EQ(rows[1].text, "   at X.Run");
  EXPECT_EQ(rows[1].line_number, 2);
  // Texts written twice over in Windows-1252 are shown repaired.
  EXPECT_EQ(rows[3].source, "Cam\u00e4ra.cs");
  EXPECT_EQ(rows[3].member, "R\u00fcn");
  EXPECT_EQ(rows[3].text, "Gr\u00fc\u00dfe");
  EXPECT_TRUE(rows[3].is_problem);
  // Counted because the check inside the callback would pass unnoticed if the callback were never
  // called.
  size_t exposures = 0;
  for_each_exposure(report.exposures, [&](const ExposureRecord& exposure) {
    EXPECT_EQ(exposure.path, "C:\\img\\a.fits");
    ++exposures;
  });
  EXPECT_EQ(exposures, 1u);

  // The report is const and goes on naming the file after it is gone, so the second call is asked
  // to remove a missing file and must do so without failing. The empty report covers the case of
  // no file name at all.
  remove_row_spill(report);
  EXPECT_FALSE(std::filesystem::exists(rows_file));
  remove_row_spill(report);  // already gone
  remove_row_spill(Report{});  // never spilled
}

TEST(ScanLogWithRows, ALogWithoutRowsOrExposuresLeavesNoFile) {
  testing::ScopedTempDir dir;
  const auto log = dir / "NINA" / "Logs" / kLogName;
  write_file(log, "");
  const auto rows_file = row_spill_file(dir / "out", log);
  const auto exposures_file = log_exposure_file(dir / "out", 0);
  const Report report = scan_log_with_rows(log, dir.path(), rows_file, exposures_file);
  EXPECT_EQ(report.row_count, 0);
  // With nothing to write, the names stay empty in the report as well, so no reader is sent to a
  // file that does not exist.
  EXPECT_EQ(report.row_file, "");
  EXPECT_EQ(report.exposures.file, "");
  EXPECT_FALSE(std::filesystem::exists(rows_file));
  EXPECT_FALSE(std::filesystem::exists(exposures_file));
  EXPECT_TRUE(log_rows_for_report(report).empty());
}

// Rows of every length across the reader's blocks; then every cut-off or
// damaged file gives no rows at all rather than some of them.
TEST(LogRowsForReport, ReadsAWholeFileAndNothingOfADamagedOne) {
  testing::ScopedTempDir dir;
  std::string text;
  // The text length runs from 0 to 299 and starts over, so row boundaries fall at many different
  // offsets. Every seventh line is an ERROR, which gives the problem flag a known pattern.
  for (int i = 1; i <= 8000; ++i) {
    text += "2024-01-15T21:03:44.0000|" + std::string(i % 7 == 0 ? "ERROR" : "INFO") +
            "|A.cs|Run|10|message " + std::string(static_cast<size_t>(i % 300), 'x') + "\n";
  }
  const auto log = dir / "NINA" / "Logs" / kLogName;
  write_file(log, text);
  const auto rows_file = row_spill_file(dir / "out", log);
  const Report report =
      scan_log_with_rows(log, dir.path(), rows_file, log_exposure_file(dir / "out", 0));
  const LogRows rows = log_rows_for_report(report);
  ASSERT_EQ(rows.size(), 8000u);
  EXPECT_EQ(rows[7999].line_number, 8000);
  // 8000 % 300 is 200, so the last row ends in 200 times "x".
  EXPECT_EQ(rows[7999].text, "message " + std::string(8000 % 300, 'x'));
  EXPECT_TRUE(rows[6].is_problem);
  EXPECT_FALSE(rows[5].is_problem);

  const std::string whole = read_file(rows_file);
  // Guards the test's own input: the file must exceed 1 MiB (1048576 bytes) to be worth cutting in
  // the middle. Shorter messages or fewer lines would trip this first.
  ASSERT_GT(whole.size(), 1u << 20);
  // The cuts cover an empty file, a few bytes, the middle of the rows, and an end short by four
  // bytes or by one. The last two lose almost nothing, yet must give no rows either, since a
  // partial list would look like a complete one.
  for (size_t length : {size_t{0}, size_t{3}, size_t{100}, whole.size() / 2, whole.size() - 4,
                        whole.size() - 1}) {
    write_file(rows_file, whole.substr(0, length));
    EXPECT_TRUE(log_rows_for_report(report).empty()) << "cut to " << length << " bytes";
  }
  std::string too_long = whole;
  // The last four bytes are overwritten with F0 FF FF 7F, which read as a little-endian number is
  // 2147483632, far more than the file holds. The file keeps its size, so a check of the size
  // alone would not notice.
  too_long.replace(whole.size() - 4, 4, std::string("\xF0\xFF\xFF\x7F", 4));
  write_file(rows_file, too_long);
  EXPECT_TRUE(log_rows_for_report(report).empty()) << "a length beyond the file";

  std::filesystem::remove(rows_file);
  EXPECT_TRUE(log_rows_for_report(report).empty());
}

TEST(LogRowsForReport, PrefersTheReportsHeldRowsAndShowsThemRepaired) {
  testing::ScopedTempDir dir;
  Report report;
  // This file is never created, and the count of 5 disagrees with the two entries added below.
  // Getting two rows shows that held entries are used before the file or its count is looked at.
  report.row_file = (dir / "none.rows").string();
  report.row_count = 5;
  report.entries.push_back(LogEntry{.line_number = 12,
                                    .level = "5",
                                    .source = "Cam\u00c3\u00a4ra.cs",
                                    .raw = "own",
                                    .is_problem = true});
  // An entry with nothing set must still give a row, equal to a default LogRow, and not be
  // skipped.
  report.entries.emplace_back();
  const LogRows rows = log_rows_for_report(report);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].line_number, 12);
  EXPECT_EQ(rows[0].level, "5");
  EXPECT_EQ(rows[0].source, "Cam\u00e4ra.cs");
  EXPECT_EQ(rows[0].text, "own");
  EXPECT_TRUE(rows[0].is_problem);
  EXPECT_EQ(fields(rows[1]), fields(LogRow{}));
}

// A log whose pages are expected to stand is scanned counting its rows:
// the same report as with its rows written, and the same rows when they
// are read from the log again after all; none when it can no longer be
// read.
TEST(ScanLogCountingRows, GivesTheSameReportAndRowsReadFromTheLogAgain) {
  testing::ScopedTempDir dir;
  const auto log = dir / "NINA" / "Logs" / kLogName;
  write_file(log,
             "2024-01-15T21:03:44.0000|INFO|A.cs|Run|10|Grüße\n"
             "2024-01-15T21:04:00.0000|ERROR|Camera.cs|Capture|22|Camera not connected\n"
             "   at Camera.Capture()\n"
             "2024-01-15T21:05:00.0000|INFO|ImageSaveController.cs|Save|50|Saving image at "
             "C:\\img\\a.fits\n"
             "2024-01-15T21:05:01.0000|WARN|Cam\u00c3\u00a4ra.cs|Run|51|lost\n");
  // The two scans of the same log get different exposure files, 0 and 1, so the second does not
  // overwrite what the first report refers to.
  const Report written = scan_log_with_rows(log, dir.path(), row_spill_file(dir / "out", log),
                                            log_exposure_file(dir / "out", 0));
  const Report counted =
      scan_log_counting_rows(log, dir.path(), log_exposure_file(dir / "out", 1));
  // With no row file named, this flag is what tells that the rows have to come from the log
  // itself.
  EXPECT_TRUE(counted.rows_in_log);
  EXPECT_EQ(counted.row_file, "");
  EXPECT_EQ(counted.entry_count(), written.entry_count());
  // The two adjacent literals of the "Saving image" line join into one, so the log has five lines,
  // and the line without separators counts as a row too.
  EXPECT_EQ(counted.entry_count(), 5);
  EXPECT_EQ(counted.category_counts.items, written.category_counts.items);
  EXPECT_EQ(counted.exposures.file, log_exposure_file(dir / "out", 1).string());

  const LogRows from_file = log_rows_for_report(written);
  const LogRows from_log = log_rows_for_report(counted);
  // An assertion, because the loop below indexes both lists with the same number.
  ASSERT_EQ(from_log.size(), from_file.size());
  for (size_t i = 0; i < from_log.size(); ++i) {
    EXPECT_EQ(fields(from_log[i]), fields(from_file[i])) << "row " << i;
  }
  // The log goes only after both lists were read. From then on the counted report still states
  // five entries but has no source for them, and asking for its rows must give an empty list
  // rather than an error.
  std::filesystem::remove(log);
  EXPECT_TRUE(log_rows_for_report(counted).empty());
}

}  // namespace
}  // namespace kessalo
