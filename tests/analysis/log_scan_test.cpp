/*
 * Tests the log scan from its parts up to whole files. File names, groups, the choice of issues
 * and single record lines are checked first with tables of cases; the ScanLog tests then mostly
 * feed short texts through scan_text, which fills a fresh report, and read back counts, examples
 * and rows. The last test scans real files in a temporary folder, since size and read errors come
 * from the file system. The hand-written record parser is also compared with two regular
 * expressions, so a change to either side must keep both in step.
 */
#include "analysis/log_scan.h"

#include <cstdlib>
#include <fstream>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/line_reader.h"
#include "analysis/log_patterns.h"
#include "base/regex.h"
#include "test_support.h"

namespace kessalo {
namespace {

LogReport scan_text(std::string_view text, bool capture_entries = true) {
  LogReport report;
  scan_log_text(text, report, capture_entries);
  return report;
}

TEST(ParseFilename, ReadsMainAndSchedulerLogNames) {
  struct Case {
    std::string_view path;
    FilenameValues expected;
  };
  // In the first row 20240115 becomes 2024-01-15, 210344 becomes 21:03:44 and 202401 becomes
  // 2024-01. The version keeps four parts, so the 5678 after 3.0.0.1234 is dropped, and so is the
  // roll suffix _2. A name that does not fit leaves the four values empty together:
  // 20240115-210344-3.log yields no date although its date part is readable.
  const Case cases[] = {
      {"C:\\x\\20240115-210344-3.0.0.1234.5678-202401_2.log",
       {"2024-01-15", "21:03:44", "3.0.0.1234", "2024-01"}},
      {"/logs/20240115-210344-3.0.0.1234.5678-202401.LOG",
       {"2024-01-15", "21:03:44", "3.0.0.1234", "2024-01"}},
      {"TS-20240115-210344-3.0.0.1234.5678.log", {"2024-01-15", "21:03:44", "3.0.0.1234", ""}},
      // Names from before the month suffix existed, with and without a roll
      // suffix.
      {"20230115-002036-3.0.0.1009.10384.log", {"2023-01-15", "00:20:36", "3.0.0.1009", ""}},
      {"20230115-002036-3.0.0.1009.10384_001.log", {"2023-01-15", "00:20:36", "3.0.0.1009", ""}},
      {"notes.log", {"", "", "", ""}},
      {"20240115-210344-3.log", {"", "", "", ""}},
      {"ts-20240115-210344-3.0.0.1234.5678.log", {"2024-01-15", "21:03:44", "3.0.0.1234", ""}},
  };
  for (const Case& c : cases) {
    FilenameValues got = parse_filename(c.path);
    EXPECT_EQ(got.session_date, c.expected.session_date) << c.path;
    EXPECT_EQ(got.session_time, c.expected.session_time) << c.path;
    EXPECT_EQ(got.version, c.expected.version) << c.path;
    EXPECT_EQ(got.filename_month, c.expected.filename_month) << c.path;
  }
}

TEST(DetermineGroup, UsesCaseSensitivePrefixesOfTheRelativePath) {
  const std::filesystem::path root = "/search";
  struct Case {
    std::string_view relative;
    std::string_view group;
  };
  // Prefixes need their full folder path and exact case: NINA/a.log and nina/logs/a.log both fall
  // through to the general group, as does a file directly under the root.
  const Case cases[] = {
      {"NINA/SchedulerPlugin/Logs/TS-1.log", "Target Scheduler Plugin"},
      {"NINA/Logs/20240101-000000-3.0.0.1.2-202401.log", "NINA Hauptlog"},
      {"OldKessalo/a.log", "Alte NINA-Logs"},
      {"Template_NINA/a.log", "Template_NINA"},
      {"a.log", "Sonstige NINA-Logs"},
      {"nina/logs/a.log", "Sonstige NINA-Logs"},
      {"NINA/a.log", "Sonstige NINA-Logs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(determine_group(root / c.relative, root), c.group) << c.relative;
  }
  EXPECT_EQ(relative_log_path(root / "NINA/Logs/a.log", root), "NINA\\Logs\\a.log");
}

TEST(ShouldCaptureIssue, IssueLevelsAndHintWords) {
  struct Case {
    std::string_view level;
    std::string_view message;
    bool captured;
  };
  // Issue levels are captured whatever the message says, even an empty one. INFO needs a whole
  // hint word in any case, so failed counts but failures does not, and the exact text
  // Items[FAILED] rules the line out even though failed follows. DEBUG and TRACE are not captured
  // even with a hint word.
  const Case cases[] = {
      {"WARNING", "all good", true},
      {"WARN", "", true},
      {"ERROR", "x", true},
      {"FATAL", "x", true},
      {"CRITICAL", "x", true},
      {"INFO", "Plate solve failed", true},
      {"INFO", "PLATE SOLVE FAILED", true},
      {"INFO", "connection refused by host", true},
      {"INFO", "lost connection to mount", true},
      {"INFO", "Items[FAILED] and failed", false},
      {"INFO", "items[failed] is not the mark", true},
      {"INFO", "two failures, failing, timeouts", false},
      {"INFO", "all fine", false},
      {"DEBUG", "Plate solve failed", false},
      {"TRACE", "exception", false},
      {"Error", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(should_capture_issue(c.level, c.message), c.captured)
        << c.level << " | " << c.message;
  }
}

TEST(ParseRecordLine, RecognisesRecordsAndMessagelessExceptions) {
  struct Case {
    std::string_view line;
    bool is_record;
    std::string_view level;
    std::string_view code_line;
    std::string_view message;
  };
  // The message is what follows the fifth separator, so further bars stay in it: a|b|c comes back
  // whole. Of the five bars after ERROR in the third row, the first four are separators around
  // empty fields and the last is the message. Without a message the line number must be made of
  // digits, so x12 and an empty number are refused.
  const Case cases[] = {
      {"2024-01-15T21:03:44.1234|INFO|A.cs|Run|12|hello", true, "INFO", "12", "hello"},
      {"2024-01-15T21:03:44.1234|INFO|A.cs|Run|12|a|b|c", true, "INFO", "12", "a|b|c"},
      {"2024-01-15T21:03:44|ERROR|||||", true, "ERROR", "", "|"},
      {"2024-01-15T21:03:44.1234|ERROR|TakeExposure.cs|ProcessImageData|231", true, "ERROR",
       "231", ""},
      {"2024-01-15T21:03:44.1234|ERROR|A.cs|Run|x12", false, "", "", ""},
      {"2024-01-15T21:03:44.1234|ERROR|A.cs|Run|", false, "", "", ""},
      {"2024-01-15T21:03:44.1234|info|A.cs|Run|12|hello", false, "", "", ""},
      {"2024-01-15 21:03:44|INFO|A.cs|Run|12|hello", false, "", "", ""},
      {"   at NINA.Camera.Capture()", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    RecordFields fields;
    ASSERT_EQ(parse_record_line(c.line, &fields), c.is_record) << c.line;
    if (!c.is_record) continue;
    EXPECT_EQ(fields.level, c.level) << c.line;
    EXPECT_EQ(fields.code_line, c.code_line) << c.line;
    EXPECT_EQ(fields.message, c.message) << c.line;
  }
}

// The record parser is written by hand for speed; the patterns remain the
// definition of a record. Every single-character edit of a few seed lines,
// and every line of the example logs, must get the same answer from both.
TEST(ParseRecordLine, AgreesWithTheRecordPatterns) {
  const Regex record(LOG_RECORD_RE);
  const Regex bare(LOG_RECORD_WITHOUT_MESSAGE_RE);
  auto check = [&](std::string_view line) {
    RegexMatch match;
    // The second pattern runs only if the first fails, so match holds the groups of whichever one
    // accepted the line.
    bool expected = record.search(line, &match) || bare.search(line, &match);
    RecordFields fields;
    // A failed ASSERT leaves only this lambda, not the test, so the remaining lines are still
    // checked. It comes before the field checks because fields and match mean something only for
    // an accepted line.
    ASSERT_EQ(parse_record_line(line, &fields), expected) << line;
    if (!expected) return;
    EXPECT_EQ(fields.timestamp, match[1]) << line;
    EXPECT_EQ(fields.level, match[2]) << line;
    EXPECT_EQ(fields.source, match[3]) << line;
    EXPECT_EQ(fields.member, match[4]) << line;
    EXPECT_EQ(fields.code_line, match[5]) << line;
    EXPECT_EQ(fields.message, match.has(6) ? match[6] : std::string_view()) << line;
  };
  const std::string seeds[] = {
      "2024-01-15T21:03:44.1234|INFO|A.cs|Run|12|a|b",
      "2024-01-15T21:03:44.1234|ERROR|S.cs|M|231",
      "0000-00-00T0|A||||",
      // A timestamp and a level longer than the parser's sixteen-byte steps.
      "2024-01-15T21:03:44.12345678901234567890|ABCDEFGHIJKLMNOPQRSTUVWXYZ|A.cs|Run|1|a",
  };
  // The bounds of each byte class and their neighbours.
  const std::string_view alphabet = "/09:;.-T@AZ[a|\x7F \xC3";
  for (const std::string& seed : seeds) {
    check(seed);
    // Each position is deleted, cut off with what follows, replaced by and preceded by each of the
    // 17 characters of the alphabet, which makes 36 checks per position. At i = 0 the cut gives
    // the empty line.
    for (size_t i = 0; i < seed.size(); ++i) {
      check(seed.substr(0, i) + seed.substr(i + 1));
      check(seed.substr(0, i));
      for (char c : alphabet) {
        std::string edited = seed;
        edited[i] = c;
        check(edited);
        check(seed.substr(0, i) + c + seed.substr(i));
      }
    }
  }
  const char* source_dir = std::getenv("KESSALO_SOURCE_DIR");
  // Building a path from a null pointer is not allowed, so the test must stop here when the
  // variable is unset.
  ASSERT_NE(source_dir, nullptr);
  size_t lines = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(source_dir) / "examples")) {
    if (entry.path().extension() != ".log") continue;
    read_lines_from_file(entry.path(), [&](std::string_view line) {
      ++lines;
      check(line);
    });
  }
  // Guards against passing with next to nothing compared, for example when the folder holds no log
  // files.
  EXPECT_GT(lines, 1000u);
}

TEST(ScanLog, CountsLinesRecordsLevelsAndTimestampsInFileOrder) {
  // First and last follow the order in the file and not the clock, so 22:00 stays the first
  // timestamp although the 21:00 on the next line is earlier. The last line has no line break and
  // still counts.
  LogReport report = scan_text(
      "2024-01-15T22:00:00.0000|INFO|A.cs|Run|1|start\r\n"
      "2024-01-15T21:00:00.0000|ERROR|A.cs|Run|2|broke\r\n"
      "   at Some.Stack()\r\n"
      "2024-01-15T23:00:00.0000|DEBUG|A.cs|Run|3|detail\r\n"
      "2024-01-15T23:00:01.0000|WARNING|A.cs|Run|4|careful");
  EXPECT_EQ(report.line_count, 5);
  EXPECT_EQ(report.parsed_records, 4);
  EXPECT_EQ(report.first_timestamp, "2024-01-15T22:00:00.0000");
  EXPECT_EQ(report.last_timestamp, "2024-01-15T23:00:01.0000");
  EXPECT_EQ(report.level_counts.items,
            (std::vector<std::pair<std::string, int64_t>>{
                {"INFO", 1}, {"ERROR", 1}, {"DEBUG", 1}, {"WARNING", 1}}));
  EXPECT_EQ(report.issue_total, 2);
  EXPECT_EQ(report.info_problem_total, 0);
}

TEST(ScanLog, CollectsUpToFiveContextLinesUntilTheNextRecord) {
  // The blank line is skipped and takes none of the five places. Of the six indented lines that
  // follow, the sixth is dropped, and so is the one after the next record.
  LogReport report = scan_text(
      "2024-01-15T21:00:00.0000|ERROR|Camera.cs|Capture|2|Exposure failed\n"
      "\n"
      "   at 1\n   at 2\n   at 3\n   at 4\n   at 5\n   at 6\n"
      "2024-01-15T21:00:01.0000|INFO|A.cs|Run|3|fine\n"
      "   at 7\n");
  ASSERT_EQ(report.category_examples.size(), 1u);
  const IssueExample& example = report.category_examples[0].examples.at(0);
  EXPECT_EQ(example.context,
            (std::vector<std::string>{"   at 1", "   at 2", "   at 3", "   at 4", "   at 5"}));
  EXPECT_EQ(example.category, "Kamera nicht verbunden oder Belichtung fehlgeschlagen");
}

// An exception logged without text of its own still counts as an error,
// gets its category from level, source and member, and collects the
// exception lines that follow as context.
TEST(ScanLog, MessagelessExceptionRecordIsAProblemWithContext) {
  LogReport report = scan_text(
      "2026-06-10T09:09:58.1191|ERROR|TakeExposure.cs|ProcessImageData|231\r\n"
      "System.IO.IOException: The disk is full\r\n"
      "   at NINA.Image.Save()\r\n");
  EXPECT_EQ(report.parsed_records, 1);
  EXPECT_EQ(report.issue_total, 1);
  EXPECT_EQ(report.category_counts.get("Kamera nicht verbunden oder Belichtung fehlgeschlagen"),
            1);
  const IssueExample& example = report.category_examples.at(0).examples.at(0);
  EXPECT_EQ(example.message, "");
  EXPECT_EQ(example.context.size(), 2u);
  ASSERT_EQ(report.entries.size(), 3u);
  EXPECT_EQ(report.entries[0].code_line, "231");
  EXPECT_TRUE(report.entries[0].is_problem);
}

TEST(ScanLog, StoresFourExamplesPerCategoryAndCountsAll) {
  // Each round adds a record and a context line, so record i is row 2 * i and row 12 is the
  // seventh record, odd 6. It lies beyond the four stored examples, odd 0 to odd 3, but must still
  // be counted and carry its category.
  std::string text;
  for (int i = 0; i < 7; ++i) {
    text += "2024-01-15T21:00:0" + std::to_string(i) + ".0|WARNING|A.cs|Run|1|odd " +
            std::to_string(i) + "\n   context " + std::to_string(i) + "\n";
  }
  LogReport report = scan_text(text);
  EXPECT_EQ(report.category_counts.get("Allgemeiner Fehler"), 7);
  const auto& examples = report.category_examples.at(0).examples;
  ASSERT_EQ(examples.size(), 4u);
  EXPECT_EQ(examples[3].message, "odd 3");
  EXPECT_EQ(examples[3].context, (std::vector<std::string>{"   context 3"}));
  // The line of an unstored example still carries its category.
  EXPECT_EQ(report.entries.at(12).category, "Allgemeiner Fehler");
}

TEST(ScanLog, RowsMirrorEveryLine) {
  LogReport report = scan_text(
      "2024-01-15T21:00:00.0|INFO|A.cs|Run|7|Plate solve failed\n"
      "plain text\n"
      "2024-01-15T21:00:00.0|info|A.cs|Run|7|not a record\n");
  ASSERT_EQ(report.entries.size(), 3u);
  const LogEntry& hint = report.entries[0];
  EXPECT_EQ(hint.line_number, 1);
  EXPECT_EQ(hint.level, "INFO");
  EXPECT_EQ(hint.code_line, "7");
  EXPECT_EQ(hint.category, "Platesolving fehlgeschlagen");
  EXPECT_TRUE(hint.is_problem);
  EXPECT_EQ(hint.raw, "2024-01-15T21:00:00.0|INFO|A.cs|Run|7|Plate solve failed");
  // A line that is no record keeps its whole text as the message, and its level stays empty.
  const LogEntry& plain = report.entries[1];
  EXPECT_EQ(plain.line_number, 2);
  EXPECT_EQ(plain.level, "");
  EXPECT_EQ(plain.message, "plain text");
  EXPECT_EQ(plain.raw, "plain text");
  EXPECT_FALSE(plain.is_problem);
  // A lower-case level makes a context line, not a record.
  EXPECT_EQ(report.category_examples.at(0).examples.at(0).context.size(), 2u);
  EXPECT_EQ(report.info_problem_total, 1);

  EXPECT_TRUE(scan_text("plain\n", /*capture_entries=*/false).entries.empty());
}

TEST(ScanLog, FileFactsAndUnreadableFiles) {
  testing::ScopedTempDir dir;
  const auto log = dir / "NINA/Logs/20240115-210344-3.0.0.1234.5678-202401.log";
  // The literal is split after the byte order mark because a hex escape takes in as many hex
  // digits as follow, and would swallow the 2024.
  testing::write_file(log, "\xEF\xBB\xBF" "2024-01-15T21:00:00.0|INFO|A.cs|Run|1|x\r\n");
  LogReport report = scan_log(log, dir.path());
  EXPECT_EQ(report.relpath, "NINA\\Logs\\20240115-210344-3.0.0.1234.5678-202401.log");
  EXPECT_EQ(report.group, "NINA Hauptlog");
  // 3 bytes of byte order mark, 39 of text and 2 of line end make 44.
  EXPECT_EQ(report.size, 44);
  EXPECT_EQ(report.mtime.size(), 19u);
  EXPECT_EQ(report.session_date, "2024-01-15");
  EXPECT_EQ(report.parsed_records, 1);
  EXPECT_EQ(report.unreadable, "");

  // A file that cannot be opened comes back as a report with the reason in unreadable, not as an
  // exception.
  LogReport missing = scan_log(dir / "gone.log", dir.path());
  EXPECT_EQ(missing.line_count, 0);
  EXPECT_NE(missing.unreadable.find(": "), std::string::npos) << missing.unreadable;

  LogReport folder = scan_log(dir / "NINA", dir.path());
  EXPECT_FALSE(folder.unreadable.empty());
}

}  // namespace
}  // namespace kessalo
