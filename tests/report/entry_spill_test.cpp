// Moving the rows of a log into its spill file and reading them back.
#include <gtest/gtest.h>

#include "analysis/log_scan.h"
#include "base/json_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/platform.h"
#include "report/entry_spill.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::write_file;

TEST(EntryCacheFile, NamedBySha1OfTheCaseFoldedPath) {
  // The name is formed from the path alone, so the log need not exist.
  const std::filesystem::path log = platform::path_from_text("/kessalo-none/NINA/Straße.LOG");
  const std::filesystem::path expected =
      std::filesystem::path("/out") / "_entry-cache" /
      (platform::digest_hex(platform::DigestKind::sha1,
                            case_fold(platform::path_text(resolved_path(log)))) +
       ".json");
  // The digest covers the case-folded text of the resolved path, so the same log gets the same
  // name however its path was typed.
  EXPECT_EQ(entry_cache_file("/out", log), expected);
  // Case folding turns ß into ss, so Straße and STRASSE yield one digest; plain lowercasing would
  // keep them apart.
  EXPECT_EQ(entry_cache_file("/out", platform::path_from_text("/KESSALO-NONE/nina/STRASSE.log")),
            expected);
  // Asking for the name must not create the folder.
  EXPECT_FALSE(std::filesystem::exists("/out/_entry-cache"));
}

// Logs whose paths differ only in letter case are two logs on this file
// system and must not share a spill file.
TEST(EntryCacheFiles, LogsSharingACaseFoldedPathGetFilesOfTheirOwn) {
  // Entries 1, 3 and 4 fold to the same path; 0 and 2 stand between them as logs without a double.
  std::vector<std::filesystem::path> logs;
  for (std::string_view log : {"/kessalo-none/a.log", "/kessalo-none/Straße.log", "/kessalo-none/b.log",
                               "/kessalo-none/STRASSE.log", "/kessalo-none/strasse.LOG"}) {
    logs.push_back(platform::path_from_text(log));
  }
  const auto files = entry_cache_files("/out", logs);
  ASSERT_EQ(files.size(), logs.size());
  // The stem is the bare digest, without ".json".
  const std::string digest = entry_cache_file("/out", logs[1]).stem().string();
  EXPECT_EQ(files[0], entry_cache_file("/out", logs[0]));
  EXPECT_EQ(files[1], entry_cache_file("/out", logs[1]));
  EXPECT_EQ(files[2], entry_cache_file("/out", logs[2]));
  // The first log of a group keeps the plain name. Later ones add their index in the whole list,
  // hence -3 and -4 rather than a count within the group.
  EXPECT_EQ(files[3].filename(), digest + "-3.json");
  EXPECT_EQ(files[4].filename(), digest + "-4.json");
  EXPECT_EQ(files[4].parent_path(), files[1].parent_path());
}

// Each name a run gives a file in the spill folder goes when the folder is
// cleared; any other name keeps the folder and that file.
TEST(RemoveSpillFolder, RemovesTheFilesRunsWroteAndKeepsOthers) {
  const std::filesystem::path spill = std::filesystem::path("out") / ENTRY_CACHE_DIR;
  // `ours` says whether clearing the folder should remove the file, and with it the folder.
  const struct {
    std::string_view label;
    std::filesystem::path file;  // relative to the temporary folder
    bool ours;
  } cases[] = {
      {"rows of a log", entry_cache_file("out", "/logs/a.log"), true},
      {"exposures of a log", exposure_cache_file("out", 7), true},
      {"exposures taken over", exposure_spill_file(spill, STORED_EXPOSURE_FILES, 0), true},
      {"a run of the exposures page", exposure_spill_file(spill, EXPOSURE_RUN_FILES, 3), true},
      {"merged runs", spill / "exposure-run-64-1.bin", true},
      {"exposures of a log, earlier versions", spill / "exposures-2.json", true},
      {"a temporary file", spill / (std::string(40, 'a') + ".json.0123456789abcdef.tmp"), true},
      {"another kind", spill / "notes-1.bin", false},
      {"no number", spill / "exposure-run-.bin", false},
      {"a word for a number", spill / "stored-exposures-x.bin", false},
      {"a log", spill / "20240101-200000.log", false},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so the file written below is the only one that decides the
    // result.
    testing::ScopedTempDir dir;
    write_file(dir.path() / c.file, "x");
    // The return value tells whether the folder is gone. One foreign file is enough to keep it, as
    // the two checks below confirm on disk.
    EXPECT_EQ(remove_spill_folder(dir / "out"), c.ours) << c.label;
    EXPECT_EQ(std::filesystem::exists(dir / "out" / ENTRY_CACHE_DIR), !c.ours) << c.label;
    EXPECT_EQ(std::filesystem::exists(dir.path() / c.file), !c.ours) << c.label;
  }
}

// The spill file of a small log: one line of JSON, keys in their order,
// read back row for row and deleted once the pages are written.
TEST(ScanLogIntoSpill, WritesTheRowsAsOneLineOfJson) {
  testing::ScopedTempDir dir;
  const auto log = dir / "NINA" / "Logs" / "20240115-210344-3.0.0.1-202401.log";
  // The second line has no fields of its own, yet it becomes a row: its text is kept with the
  // leading spaces and its timestamp and level stay empty.
  write_file(log,
             "2024-01-15T21:03:44.0000|INFO|A.cs|Run|10|Grüße \"x\"\n"
             "   at X.Run\n");
  const auto file = entry_cache_file(dir / "out", log);
  const Json report = scan_log_into_spill(log, dir.path(), file);

  // The rows are in the file, so the report carries an empty list, their number and the path to
  // read them from.
  EXPECT_EQ(report["entries"], Json::array());
  EXPECT_EQ(report["_entry_count"], 2);
  EXPECT_EQ(report["_entries_cache"], file.string());
  // Compared byte for byte: ü and ß stay as UTF-8, quotes are escaped, line_number is a number
  // while code_line is a string, and no line break follows the last bracket.
  EXPECT_EQ(read_file(file),
            R"([{"line_number": 1, "timestamp": "2024-01-15T21:03:44.0000", "level": "INFO", )"
            R"("source": "A.cs", "member": "Run", "code_line": "10", "message": "Grüße \"x\"", )"
            R"("raw": "2024-01-15T21:03:44.0000|INFO|A.cs|Run|10|Grüße \"x\"", "category": "", )"
            R"("is_problem": false}, )"
            R"({"line_number": 2, "timestamp": "", "level": "", "source": "", "member": "", )"
            R"("code_line": "", "message": "   at X.Run", "raw": "   at X.Run", "category": "", )"
            R"("is_problem": false}])");
  // Goes through the path stored in the report, so it has to run before the file is removed.
  const std::vector<LogRow> rows = log_rows_for_report(report);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, "Grüße \"x\"");
  EXPECT_EQ(rows[1].text, "   at X.Run");

  // Removal may be repeated: neither a file already gone nor a report without a path is an error.
  remove_entry_spill(report);
  EXPECT_FALSE(std::filesystem::exists(file));
  remove_entry_spill(report);  // already gone
  remove_entry_spill(Json::object());  // never spilled
}

TEST(ScanLogIntoSpill, ALogWithoutRowsLeavesNoFile) {
  testing::ScopedTempDir dir;
  const auto log = dir / "NINA" / "Logs" / "20240115-210344-3.0.0.1-202401.log";
  write_file(log, "");
  const auto file = entry_cache_file(dir / "out", log);
  const Json report = scan_log_into_spill(log, dir.path(), file);
  EXPECT_EQ(report["_entry_count"], 0);
  // Without the key there is no path to follow, so the report does not point to a file that was
  // never written.
  EXPECT_FALSE(report.contains("_entries_cache"));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(AppendEntryJson, WritesWhatTheGeneralWriterWritesForTheRowMapping) {
  // The message mixes quotes, a backslash, markup characters, a control character and U+2028, and
  // `raw` has a tab, so that the two writers are compared where escaping could differ.
  LogEntry record{.line_number = 7, .timestamp = "2024-01-15T21:03:44.0000", .level = "ERROR",
                  .source = "A.cs", .member = "Run", .code_line = "10",
                  .message = "Grüße \"x\" <b>&\\ \x01 \u2028", .raw = "a|b\tc",
                  .category = "Kamera", .is_problem = true};
  LogEntry line;
  // Too large for 32 bits, so a writer that narrows the number would be noticed.
  line.line_number = 123456789012;
  line.message = line.raw = "   at X.Run";
  // The default entry covers empty strings, and with the other two is_problem is seen both true
  // and false.
  for (const LogEntry& entry : {record, line, LogEntry{}}) {
    std::string expected;
    // Both writers append, so each entry starts with fresh strings. The direct writer must match
    // the one that goes through a Json value exactly, or the spill file would depend on which of
    // them wrote it.
    append_json(expected, entry_to_json(entry), JsonStyle{});
    std::string written;
    append_entry_json(written, entry);
    EXPECT_EQ(written, expected);
  }
}

}  // namespace
}  // namespace kessalo
