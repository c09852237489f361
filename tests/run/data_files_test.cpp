// The analysis file and the summary file, byte for byte, for a small set of
// reports; the folder list.
#include <regex>

#include <gtest/gtest.h>

#include "analysis/exposure_compaction.h"
#include "report/report_figures.h"
#include "report/report_json.h"
#include "run/analysis_cache.h"
#include "run/data_files.h"
#include "platform/platform.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;

// Three reports: a newer one with rows, categories, an example full of
// characters that need escaping and one exposure; an older duplicate whose
// path holds ";"; one without path or categories. Their exposures are
// compacted and summed, as the run leaves them for the writers.
std::vector<Report> fixture_reports() {
  // The input differs from the expected output on purpose. The "entries" list and an exposure's
  // "line_number" are not written again, and the "entry_count" of 4 in the second report comes out
  // as 0. Fields that are missing here appear in the output with empty or zero values.
  const Json stored[] = {
      Json::parse(R"({
        "path": "/data/search/NINA/Logs/20240115-a.log",
        "relpath": "NINA\\Logs\\20240115-a.log",
        "size": 120,
        "mtime": "2024-01-16T08:00:00",
        "first_timestamp": "2024-01-15T21:03:44.0000",
        "level_counts": {"INFO": 3, "ERROR": 2, "WARNING": 1},
        "category_counts": {"Kat A": 1, "Kat B": 3, "Kat C": 1, "Kat D": 3, "Kat E": 2,
                            "Kat F": 1},
        "info_problem_total": 1,
        "examples": {"Kat B": [{"line_number": 2,
                                "message": "Tab\there \"q\" \\ a/b \u0001\u001f\b\f\r\n\u007f ünï €",
                                "context": []}]},
        "successful_exposures": [{"line_number": 7, "timestamp": "2024-01-15T22:00:00.0000",
          "path": "C:\\img\\Light_001.fits", "content": "Saved image", "exposure": "300",
          "filter": "Ha", "gain": "100", "offset": "10", "bin": "1x1", "width": "",
          "height": "", "frame_type": "LIGHT", "message_count": 1, "metadata_source": "log"}],
        "entries": [{"line_number": 1, "raw": "x"}],
        "entries_limited": false,
        "is_duplicate": false
      })"),
      Json::parse(R"({
        "path": "/data/search/Old;Kessalo/x.log",
        "relpath": "Old;Kessalo\\x.log",
        "size": 64,
        "session_date": "2023-12-01",
        "level_counts": {},
        "category_counts": {},
        "examples": {},
        "successful_exposures": [],
        "entry_count": 4,
        "is_duplicate": true,
        "duplicate_of": "NINA\\Logs\\20240115-a.log"
      })"),
      Json::parse(R"({
        "path": "",
        "relpath": "Z\\c.log",
        "size": 0,
        "mtime": "2024-02-01T10:00:00",
        "level_counts": {"INFO": 1}
      })"),
  };
  std::vector<Report> reports;
  for (const Json& report : stored) reports.push_back(report_from_json(report));
  // The count of rows is what the analysis file shows as "entry_count", so the first report gets 7
  // there. The row file's path does not appear in the output, and the fixture does not create that
  // file.
  reports[0].row_file = "/out/_entry-cache/x.rows";
  reports[0].row_count = 7;
  for (Report& report : reports) {
    // The summary is computed from the compacted list, so compaction has to come first. The
    // exposures stay in memory here, so these reports need no spill folder.
    report.exposures.held = compact_exposures(report.exposures);
    report.integration = integration_of_exposures(report.exposures.held);
  }
  return reports;
}

// Written by hand from the file's rules. The platform's line break is LF
// where these tests run; GENERATED stands for the time of writing.
constexpr std::string_view kExpectedAnalysis = R"({
  "generated": "GENERATED",
  "app": "Kessalo",
  "version": "2026.05.22.2",
  "analysis_schema": "kessalo-2026-12-18.1",
  "root": "/data/search",
  "include_subfolders": true,
  "folders_with_logs": [
    "/data/search/NINA/Logs",
    "/data/search/Old;Kessalo"
  ],
  "log_folders": [
    "/data/search/NINA/Logs",
    "/data/search/Old;Kessalo"
  ],
  "log_count": 3,
  "active_log_count": 2,
  "duplicate_log_count": 1,
  "image_metadata_cache_rows": 1,
  "nights": [
    {
      "date": "2024-01-15",
      "first_time": "2024-01-15T21:03:44.0000",
      "last_time": "2024-01-15T22:00:00.0000",
      "logs": [
        "NINA\\Logs\\20240115-a.log"
      ],
      "targets": [],
      "lights": [
        {
          "night": "2024-01-15",
          "target": "",
          "frame_type": "LIGHT",
          "filter": "Ha",
          "images": 1,
          "seconds": 300.0,
          "untimed": 0
        }
      ],
      "ending": {
        "kind": "no_sequence",
        "time": "",
        "log": "",
        "line": 0,
        "instruction": ""
      },
      "autofocus_runs": [],
      "meridian_flips": [],
      "problems": {},
      "platesolves_ok": 0,
      "platesolves_failed": 0,
      "safety": [],
      "events_limited": false
    }
  ],
  "reports": [
    {
      "path": "/data/search/NINA/Logs/20240115-a.log",
      "relpath": "NINA\\Logs\\20240115-a.log",
      "group": "",
      "size": 120,
      "mtime": "2024-01-16T08:00:00",
      "session_date": "",
      "session_time": "",
      "version": "",
      "filename_month": "",
      "first_timestamp": "2024-01-15T21:03:44.0000",
      "last_timestamp": "",
      "line_count": 0,
      "parsed_records": 0,
      "unreadable": "",
      "status": "",
      "severity": "",
      "level_counts": {
        "INFO": 3,
        "ERROR": 2,
        "WARNING": 1
      },
      "category_counts": {
        "Kat A": 1,
        "Kat B": 3,
        "Kat C": 1,
        "Kat D": 3,
        "Kat E": 2,
        "Kat F": 1
      },
      "info_problem_total": 1,
      "issue_total": 0,
      "examples": {
        "Kat B": [
          {
            "line_number": 2,
            "timestamp": "",
            "level": "",
            "source": "",
            "member": "",
            "message": "Tab\there \"q\" \\ a/b \u0001\u001f\b\f\r\n)" "\x7f" R"( ünï €",
            "category": "",
            "context": []
          }
        ]
      },
      "successful_exposures": [
        {
          "timestamp": "2024-01-15T22:00:00.0000",
          "path": "C:\\img\\Light_001.fits",
          "content": "Saved image",
          "exposure": "300",
          "filter": "Ha",
          "gain": "100",
          "offset": "10",
          "bin": "1x1",
          "width": "",
          "height": "",
          "frame_type": "LIGHT",
          "message_count": 1,
          "metadata_source": "log"
        }
      ],
      "integration": [
        {
          "night": "2024-01-15",
          "target": "",
          "frame_type": "LIGHT",
          "filter": "Ha",
          "images": 1,
          "seconds": 300.0,
          "untimed": 0
        }
      ],
      "entries_limited": false,
      "is_duplicate": false,
      "entry_count": 7
    },
    {
      "path": "/data/search/Old;Kessalo/x.log",
      "relpath": "Old;Kessalo\\x.log",
      "group": "",
      "size": 64,
      "mtime": "",
      "session_date": "2023-12-01",
      "session_time": "",
      "version": "",
      "filename_month": "",
      "first_timestamp": "",
      "last_timestamp": "",
      "line_count": 0,
      "parsed_records": 0,
      "unreadable": "",
      "status": "",
      "severity": "",
      "level_counts": {},
      "category_counts": {},
      "info_problem_total": 0,
      "issue_total": 0,
      "examples": {},
      "successful_exposures": [],
      "integration": [],
      "entries_limited": false,
      "is_duplicate": true,
      "duplicate_of": "NINA\\Logs\\20240115-a.log",
      "entry_count": 0
    },
    {
      "path": "",
      "relpath": "Z\\c.log",
      "group": "",
      "size": 0,
      "mtime": "2024-02-01T10:00:00",
      "session_date": "",
      "session_time": "",
      "version": "",
      "filename_month": "",
      "first_timestamp": "",
      "last_timestamp": "",
      "line_count": 0,
      "parsed_records": 0,
      "unreadable": "",
      "status": "",
      "severity": "",
      "level_counts": {
        "INFO": 1
      },
      "category_counts": {},
      "info_problem_total": 0,
      "issue_total": 0,
      "examples": {},
      "successful_exposures": [],
      "integration": [],
      "entries_limited": false,
      "is_duplicate": false,
      "entry_count": 0
    }
  ]
})";

// The date is the session date if there is one, else that of the first timestamp, else that of the
// modification time: the second row shows 2024-01-15 although its file was changed a day later.
// Notes come from "info_problem_total" and not from the INFO level, so the log with one INFO line
// shows 0. Findings are ordered by falling count and end after five, which drops "Kat F". A
// duplicate is labelled as such instead of by its counts.
constexpr std::string_view kExpectedSummary =
    "Datum;Status;Fehler;Warnungen;Hinweise;Pfad;Top-Befunde\n"
    "2024-02-01;Ohne Befund;0;0;0;Z\\c.log;\n"
    "2024-01-15;Fehler;2;1;1;NINA\\Logs\\20240115-a.log;"
    "Kat B (3), Kat D (3), Kat E (2), Kat A (1), Kat C (1)\n"
    "2023-12-01;Duplikat;0;0;0;\"Old;Kessalo\\x.log\";\n";  // quoted: it holds the separator

// `text` with every LF turned into the platform's line break, which the
// analysis file uses.
std::string with_line_breaks(std::string_view text) {
  // The text must hold bare LFs, since a CR already in front of one would be kept and doubled
  // where the platform uses CRLF. The "\r\n" inside the expected message is not touched: in the
  // raw string it is backslashes and letters, not line breaks.
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += platform::line_break();
    } else {
      out += c;
    }
  }
  return out;
}

// The analysis file with its time of writing replaced by GENERATED, after
// checking that time's form.
std::string analysis_with_generated_placeholder(const std::filesystem::path& out) {
  std::string text = read_file(out / REPORT_CACHE);
  static const std::regex generated(R"re("generated": "(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")re");
  // The match refers into `text`, so the string must stay unchanged until the position and length
  // have been taken from it.
  std::smatch match;
  // Without a time of the expected form the text goes back as it is. The comparison in the caller
  // then fails and shows what was written instead.
  if (!std::regex_search(text, match, generated)) return text;
  // Only the captured group is replaced, so the key and the quotes around the time stay and are
  // still compared.
  return text.replace(static_cast<size_t>(match.position(1)), static_cast<size_t>(match.length(1)),
                      "GENERATED");
}

TEST(SaveData, WritesTheAnalysisFileByteForByte) {
  testing::ScopedTempDir out;
  const std::vector<Report> reports = fixture_reports();
  // The last two arguments reach the file as "include_subfolders" and "image_metadata_cache_rows".
  // The nights are built from the same reports, and only the first log yields one: neither the
  // duplicate nor the log that has just a modification time appears there. The report without a
  // path counts as a log but adds no folder.
  save_data(reports, build_nights(reports), out.path(), "/data/search", true, 1);
  EXPECT_EQ(analysis_with_generated_placeholder(out.path()), with_line_breaks(kExpectedAnalysis));
}

TEST(SaveData, WritesTheSummaryNewestFirstWithLfOnly) {
  testing::ScopedTempDir out;
  // No nights are passed, and the summary does not depend on them. The fixture's order is
  // 2024-01-15, 2023-12-01, 2024-02-01, so the expected rows also show that the writer sorts.
  save_data(fixture_reports(), {}, out.path(), "/data/search", true, 1);
  // The bytes are compared without `with_line_breaks`, unlike the analysis file, because the
  // summary keeps LF on every platform.
  EXPECT_EQ(read_file(out / SUMMARY_CSV), kExpectedSummary);
}

TEST(SaveData, AnEmptyRunWritesEmptyListsAndTheSummaryHeader) {
  testing::ScopedTempDir out;
  // Empty lists are written as "[]" on one line, and the two files are written even though there
  // is nothing to report, so a reader finds the keys and the column names in place.
  save_data({}, {}, out.path(), "/data/search", false, 0);
  EXPECT_EQ(analysis_with_generated_placeholder(out.path()), with_line_breaks(
            R"({
  "generated": "GENERATED",
  "app": "Kessalo",
  "version": "2026.05.22.2",
  "analysis_schema": "kessalo-2026-12-18.1",
  "root": "/data/search",
  "include_subfolders": false,
  "folders_with_logs": [],
  "log_folders": [],
  "log_count": 0,
  "active_log_count": 0,
  "duplicate_log_count": 0,
  "image_metadata_cache_rows": 0,
  "nights": [],
  "reports": []
})"));
  EXPECT_EQ(read_file(out / SUMMARY_CSV),
            "Datum;Status;Fehler;Warnungen;Hinweise;Pfad;Top-Befunde\n");
}

// A field with a quote or a line break is quoted too; a spreadsheet then
// reads seven fields per log.
TEST(SaveData, SummaryFieldsWithQuotesOrLineBreaksStayOneField) {
  testing::ScopedTempDir dir;
  // A default report with just a path and a date is enough: without counts its status is "Ohne
  // Befund" and the last column stays empty.
  std::vector<Report> reports(1);
  reports[0].relpath = "Backup \"Laptop\"\\night\nlog.log";
  reports[0].session_date = "2024-01-01";
  save_data(reports, {}, dir.path(), "/data/search", true, 0);
  // Inside the quoted field each quote is doubled, while the backslash and the line break stay as
  // they are. The record therefore spans two lines of the file, and splitting the summary at LF
  // would cut it in half.
  EXPECT_EQ(read_file(dir / SUMMARY_CSV),
            "Datum;Status;Fehler;Warnungen;Hinweise;Pfad;Top-Befunde\n"
            "2024-01-01;Ohne Befund;0;0;0;\"Backup \"\"Laptop\"\"\\night\nlog.log\";\n");
}

TEST(SaveData, AnOutputFolderThatCannotBeWrittenNamesTheFile) {
  testing::ScopedTempDir dir;
  try {
    // The folder is never created, and `save_data` is expected to fail instead of making it. The
    // fixture's exposures are in memory, so the failure does not come from reading spilled ones.
    save_data(fixture_reports(), {}, dir / "missing", "/data/search", true, 1);
    // FAIL records a failure and returns from the test; it does not throw, so the handler below
    // cannot swallow it. An exception of another type is not caught here and fails the test too.
    FAIL() << "no failure reported";
  } catch (const std::filesystem::filesystem_error& error) {
    // The error names the analysis file, so that is the write that fails first, before the
    // summary.
    EXPECT_EQ(error.path1(), dir / "missing" / REPORT_CACHE);
  }
}

TEST(FoldersWithLogs, DistinctParentFoldersSortedByCodePoint) {
  std::vector<Report> reports;
  for (std::string_view path : {"/l/b/x.log", "/l/B/y.log", "/l/b/z.log", "", "rel.log",
                                "/l/ä/q.log", "/l/a/w.log"}) {
    // Only the path is set, since the folder list is derived from it alone.
    reports.emplace_back().path = path;
  }
  // Seven paths give four folders: "/l/b" occurs twice and is listed once, and the empty path and
  // "rel.log" have no parent folder. "B" (66) sorts before "a" (97) and "ä" (228) comes last; a
  // sort that ignored case or followed a language's rules would give another order.
  EXPECT_EQ(folders_with_logs(reports),
            (std::vector<std::string>{"/l/B", "/l/a", "/l/b", "/l/ä"}));
}

}  // namespace
}  // namespace kessalo
