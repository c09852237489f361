// Moving the rows of a log into its spill file and reading them back.
#include <gtest/gtest.h>

#include "analysis/log_scan.h"
#include "base/json_file.h"
#include "pipeline/entry_spill.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::write_file;

// The first row holds what JSON must escape or keep, namely non-ASCII letters, quotes and a tab,
// while the second has empty fields, as a continuation line has. Inside the raw string literal \"
// and \t reach the JSON parser untouched, so the parsed values hold a real quote and a real tab.
Json two_rows() {
  return Json::parse(R"([
    {"line_number": 1, "timestamp": "2024-01-15T21:03:44.0000", "level": "INFO",
     "source": "A.cs", "member": "Run", "code_line": "10", "message": "Grüße \"x\"",
     "raw": "a|b\tc", "category": "", "is_problem": false},
    {"line_number": 2, "timestamp": "", "level": "", "source": "", "member": "",
     "code_line": "", "message": "   at X.Run", "raw": "   at X.Run", "category": "",
     "is_problem": false}])");
}

TEST(EntryCacheFile, NamedBySha1OfTheCaseFoldedPath) {
  // SHA-1 of "/kessalo-none/nina/strasse.log", the full case folding of the
  // path below.
  const std::filesystem::path expected =
      std::filesystem::path("/out") / "_entry-cache" / "49736fe6136ae6e8244e286bf5b39b740d17a7ed.json";
  // Full case folding turns ß into ss, so both spellings fold to the same text and share one
  // digest. Plain lowercasing would keep the ß and give the first path another name.
  EXPECT_EQ(entry_cache_file("/out", "/kessalo-none/NINA/Straße.LOG"), expected);
  EXPECT_EQ(entry_cache_file("/out", "/KESSALO-NONE/nina/STRASSE.log"), expected);
  // Working out the name must not create the directory.
  EXPECT_FALSE(std::filesystem::exists("/out/_entry-cache"));
}

// Logs whose paths differ only in letter case are two logs on this file
// system and must not share a spill file.
TEST(EntryCacheFiles, LogsSharingACaseFoldedPathGetFilesOfTheirOwn) {
  // The logs at indexes 1, 3 and 4 all fold to /kessalo-none/strasse.log, while those at 0 and 2
  // collide with nothing.
  const std::vector<std::filesystem::path> logs = {
      "/kessalo-none/a.log", "/kessalo-none/Straße.log", "/kessalo-none/b.log",
      "/kessalo-none/STRASSE.log", "/kessalo-none/strasse.LOG"};
  const auto files = entry_cache_files("/out", logs);
  ASSERT_EQ(files.size(), logs.size());
  const std::string digest = entry_cache_file("/out", logs[1]).stem().string();
  EXPECT_EQ(files[0], entry_cache_file("/out", logs[0]));
  EXPECT_EQ(files[1], entry_cache_file("/out", logs[1]));
  EXPECT_EQ(files[2], entry_cache_file("/out", logs[2]));
  // The first log of a colliding group keeps the plain name that entry_cache_file gives. Later
  // ones add their index in the whole list, not their place in the group, so the second of the
  // three ends in -3 and not in -1.
  EXPECT_EQ(files[3].filename(), digest + "-3.json");
  EXPECT_EQ(files[4].filename(), digest + "-4.json");
  EXPECT_EQ(files[4].parent_path(), files[1].parent_path());
}

TEST(SpillReportEntries, MovesTheRowsIntoOneLineOfJson) {
  testing::ScopedTempDir out;
  const auto log = out / "a.log";
  // The entry_count of 99 disagrees with the two rows, so the _entry_count of 2 below can only
  // come from counting the rows moved.
  Json report = {{"path", log.string()}, {"entries", two_rows()}, {"entry_count", 99}};
  spill_report_entries(report, out.path(), log);

  const auto file = entry_cache_file(out.path(), log);
  EXPECT_EQ(report["entries"], Json::array());
  EXPECT_EQ(report["_entry_count"], 2);
  EXPECT_EQ(report["_entries_cache"], file.string());
  // The comparison is byte for byte, so it also fixes the key order, the spaces after commas and
  // colons, the unescaped ü and ß, and the missing line break at the end.
  EXPECT_EQ(read_file(file),
            R"([{"line_number": 1, "timestamp": "2024-01-15T21:03:44.0000", "level": "INFO", )"
            R"("source": "A.cs", "member": "Run", "code_line": "10", "message": "Grüße \"x\"", )"
            R"("raw": "a|b\tc", "category": "", "is_problem": false}, )"
            R"({"line_number": 2, "timestamp": "", "level": "", "source": "", "member": "", )"
            R"("code_line": "", "message": "   at X.Run", "raw": "   at X.Run", "category": "", )"
            R"("is_problem": false}])");
  // With its own entries now empty, the report leads to its rows only through _entries_cache.
  EXPECT_EQ(entries_for_report(report), two_rows());
  EXPECT_EQ(report["entries"], Json::array()) << "reading back leaves the report alone";

  remove_entry_spill(report);
  EXPECT_FALSE(std::filesystem::exists(file));
  // Removal has to accept a file that is already gone and a report without _entries_cache, so a
  // caller need not track which reports were spilled.
  remove_entry_spill(report);  // already gone
  remove_entry_spill(Json::object());  // never spilled
}

// Without rows to count, _entry_count takes over entry_count (4 here), or 0 when that is absent
// too. Neither a file nor its directory appears, and the missing _entries_cache key tells readers
// there is nothing to load.
TEST(SpillReportEntries, AReportWithoutRowsWritesNoFile) {
  testing::ScopedTempDir out;
  Json counted = {{"entries", Json::array()}, {"entry_count", 4}};
  spill_report_entries(counted, out.path(), out / "a.log");
  EXPECT_EQ(counted["_entry_count"], 4);
  Json uncounted = Json::object();
  spill_report_entries(uncounted, out.path(), out / "b.log");
  EXPECT_EQ(uncounted["_entry_count"], 0);
  EXPECT_FALSE(counted.contains("_entries_cache"));
  EXPECT_FALSE(std::filesystem::exists(out / ENTRY_CACHE_DIR));
}

TEST(EntriesForReport, OwnRowsComeFirstAndDamagedSpillFilesGiveNoRows) {
  testing::ScopedTempDir out;
  // Rows still in the report win over the spill path. Following /nowhere instead would lose them.
  EXPECT_EQ(entries_for_report({{"entries", two_rows()}, {"_entries_cache", "/nowhere"}}),
            two_rows());
  EXPECT_EQ(entries_for_report(Json::object()), Json::array());
  EXPECT_EQ(entries_for_report({{"_entries_cache", (out / "missing.json").string()}}),
            Json::array());
  // The three kinds fail at different stages: valid JSON that is not an array, an array holding a
  // byte that cannot occur in UTF-8, and text that is not JSON. Each must end in an empty array,
  // as an exception would fail the test.
  const std::pair<std::string_view, std::string_view> damaged[] = {
      {"mapping", R"({"line_number": 1})"},
      {"not utf-8", "[\"\xff\"]"},
      {"not json", "rows"},
  };
  for (const auto& [label, bytes] : damaged) {
    write_file(out / "spill.json", bytes);
    EXPECT_EQ(entries_for_report({{"_entries_cache", (out / "spill.json").string()}}),
              Json::array())
        << label;
  }
}

TEST(EntriesForReport, EveryCutOffSpillFileGivesAllRowsOrNone) {
  testing::ScopedTempDir out;
  Json report = {{"entries", two_rows()}};
  spill_report_entries(report, out.path(), out / "a.log");
  const auto file = entry_cache_file(out.path(), out / "a.log");
  const std::string whole = read_file(file);
  // The closing bracket of the array is the last byte of the file, so every shorter prefix is
  // invalid JSON, even one that holds the whole first row. A reader that salvaged that row would
  // return 1 and fail here.
  for (size_t length = 0; length <= whole.size(); ++length) {
    write_file(file, whole.substr(0, length));
    EXPECT_EQ(entries_for_report(report).size(), length == whole.size() ? 2u : 0u) << length;
  }
}

TEST(AppendEntryJson, WritesWhatTheGeneralWriterWritesForTheRowMapping) {
  // The message gathers characters on which JSON writers tend to differ: quotes, a backslash, a
  // control character, <, > and &, and the line separator U+2028.
  LogEntry record{.line_number = 7, .timestamp = "2024-01-15T21:03:44.0000", .level = "ERROR",
                  .source = "A.cs", .member = "Run", .code_line = "10",
                  .message = "Grüße \"x\" <b>&\\ \x01 \u2028", .raw = "a|b\tc",
                  .category = "Kamera", .is_problem = true};
  LogEntry line;
  // This number needs more than 32 bits, so a narrower conversion in the direct writer would show
  // up as different digits.
  line.line_number = 123456789012;
  line.message = line.raw = "   at X.Run";
  for (const LogEntry& entry : {record, line, LogEntry{}}) {
    std::string expected;
    // The expected text takes the long way, through a Json mapping, whereas append_entry_json
    // works from the record itself. A field added to one path but not to the other makes the texts
    // differ.
    append_json(expected, entry_to_json(entry), JsonStyle{});
    std::string written;
    append_entry_json(written, entry);
    EXPECT_EQ(written, expected);
  }
}

// Rows written as the scan reaches them give the same spill file and report
// as rows spilled after the scan.
TEST(ScanLogIntoSpill, MatchesSpillingAfterTheScan) {
  testing::ScopedTempDir dir;
  const std::string log_text =
      "2024-01-15T21:03:44.1234|INFO|A.cs|Run|10|Start \"x\"\r\n"
      "2024-01-15T21:03:45.1234|ERROR|Camera.cs|Capture|20|Camera timeout\n"
      "   at X.Run()\n"
      "\xff broken\n";
  const std::pair<std::string, std::string> cases[] = {{"rows", log_text}, {"empty", ""}};
  for (const auto& [label, text] : cases) {
    const auto log = dir / "NINA" / "Logs" / "20240115-210344-3.0.0.1-202401.log";
    write_file(log, text);
    const auto streamed_out = dir / label / "streamed";
    const auto spilled_out = dir / label / "spilled";
    // Each way of spilling gets its own output directory, so neither can pass by reading the
    // other's file. The log path is the same for both, which gives both files the same name.
    Json streamed =
        scan_log_into_spill(log, dir.path(), entry_cache_file(streamed_out, log));
    Json spilled = report_to_dict(scan_log(log, dir.path()));
    spill_report_entries(spilled, spilled_out, log);

    const auto file = entry_cache_file(streamed_out, log);
    EXPECT_EQ(read_file(file), read_file(entry_cache_file(spilled_out, log))) << label;
    EXPECT_EQ(std::filesystem::exists(file), !text.empty()) << label;
    // The two cache paths differ by directory, so the key is dropped from both reports before they
    // are compared. The streamed one is checked first: it names the file, or is absent for the
    // empty log, which leaves no file.
    spilled.erase("_entries_cache");
    EXPECT_EQ(streamed.value("_entries_cache", ""), text.empty() ? "" : file.string()) << label;
    streamed.erase("_entries_cache");
    EXPECT_EQ(streamed, spilled) << label;
  }
}

}  // namespace
}  // namespace kessalo
