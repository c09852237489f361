// Reading a log's rows back for its pages: the spill file reader must give
// exactly what the tolerant readers give on the same JSON, or nothing.
#include <tuple>

#include <gtest/gtest.h>

#include "report/entry_spill.h"
#include "base/json_file.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::read_file;
using testing::write_file;

// The tuple holds references, so the row must outlive it. A field added to LogRow has to be added
// here as well, or differences in it go unnoticed.
auto fields(const LogRow& row) {
  return std::tie(row.line_number, row.timestamp, row.level, row.source, row.member, row.text,
                  row.category, row.is_problem);
}

// The size check comes first because the loop indexes both lists by the same number. A failed
// ASSERT leaves only this helper, and the calling test runs on.
void expect_same_rows(const std::vector<LogRow>& actual, const std::vector<LogRow>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_TRUE(fields(actual[i]) == fields(expected[i])) << "row " << i;
  }
}

// The empty entries list is what sends log_rows_for_report to the file named in _entries_cache;
// rows in the report itself would win.
Json spilled_report(const std::filesystem::path& file) {
  return Json{{"entries", Json::array()}, {"_entries_cache", file.string()}};
}

// A report whose rows `entries` stand in a spill file as a run writes it.
Json spill(const Json& entries, const std::filesystem::path& file) {
  std::string text;
  // The large-file test searches the written text for "is_problem": false with one blank after the
  // colon, so it depends on this style.
  append_json(text, entries, JsonStyle{});
  write_file(file, text);
  return spilled_report(file);
}

TEST(LogRowsForReport, ReadsASpillFileLikeTheTolerantReaders) {
  testing::ScopedTempDir out;
  const Json entries = Json::parse(R"([
    {"line_number": 1, "timestamp": "2024-01-15T21:03:44.0000", "level": "ERROR",
     "source": "Cam\u00c3\u00a4ra.cs", "member": "Run", "code_line": "10",
     "message": "Gr\u00fc\u00dfe \"x\"\r\n\tat \\ X", "raw": "ignored", "category": "Kamera",
     "is_problem": true},
    {"line_number": 2, "timestamp": "", "level": "", "source": "", "member": "",
     "code_line": "", "message": "", "raw": "   at X.Run \ud83d\ude00", "category": "",
     "is_problem": false}])");
  const Json report = spill(entries, out / "a.json");

  const std::vector<LogRow> rows = log_rows_for_report(report);
  // Agreement alone would miss a fault that both readers share, so the literal texts below are
  // checked too.
  expect_same_rows(rows, rows_from_entries(entries));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].source, "Cam\u00e4ra.cs") << "texts are repaired";
  EXPECT_EQ(rows[0].text, "Gr\u00fc\u00dfe \"x\"\r\n\tat \\ X");
  EXPECT_EQ(rows[1].text, "   at X.Run \U0001F600") << "an empty message gives the raw line";
}

TEST(LogRowsForReport, ReadsValuesOfOtherKindsAsTheTolerantReadersDo) {
  testing::ScopedTempDir out;
  // Written as text, not through spill, so that the file holds exactly these values. The large
  // message number is above the signed 64-bit range but fits the unsigned one. What each value
  // turns into is not fixed here, only that both readers agree on it.
  const std::string text = R"([
    {"line_number": "12", "level": 5, "source": null, "member": true, "message": [1],
     "raw": {"a": 1}, "category": 2.5, "is_problem": 1, "timestamp": false},
    {"line_number": 3.9, "is_problem": "x", "message": 12345678901234567890},
    {"line_number": -4, "is_problem": [], "level": "WARN", "unknown": {"deep": [1, {"x": 2}]}},
    "not a mapping", 7, null])";
  write_file(out / "rows.json", text);
  expect_same_rows(log_rows_for_report(spilled_report(out / "rows.json")),
                   rows_from_entries(Json::parse(text)));
}

TEST(LogRowsForReport, GivesNoRowsForAMissingOrDamagedFile) {
  testing::ScopedTempDir out;
  const Json entries = Json::parse(R"([{"line_number": 1, "message": "a\u00e4"},
                                       {"line_number": 2, "message": "b"}])");
  const Json report = spill(entries, out / "a.json");
  const std::filesystem::path file = text_of(report, "_entries_cache");
  const std::string whole = read_file(file);

  // Every cut-off prefix is damaged; none may give part of the rows.
  for (size_t length = 0; length < whole.size(); ++length) {
    // The report stays the same while the file under its path changes, so each call has to read
    // the file anew.
    write_file(file, whole.substr(0, length));
    EXPECT_TRUE(log_rows_for_report(report).empty()) << "prefix of " << length << " bytes";
  }
  // A complete list with something after it, a mapping instead of a list, a byte that is not
  // UTF-8, and an escape JSON does not know.
  for (std::string damaged : {whole + " []", whole + "x", std::string("{\"a\": 1}"),
                              std::string("[\"\xff\"]"), std::string("[{\"message\": \"\\q\"}]")}) {
    write_file(file, damaged);
    EXPECT_TRUE(log_rows_for_report(report).empty()) << damaged;
  }
  // White space after the list is valid JSON and must not count as damage.
  write_file(file, whole + "\n");
  EXPECT_EQ(log_rows_for_report(report).size(), 2u);

  std::filesystem::remove(file);
  EXPECT_TRUE(log_rows_for_report(report).empty());
  EXPECT_TRUE(log_rows_for_report(Json::object()).empty());
}

// A spill file of several megabytes is parsed in pieces; items whose texts
// hold the list's own punctuation must not be split, and damage in a later
// piece still gives no rows.
TEST(LogRowsForReport, ReadsALargeSpillFileInPieces) {
  testing::ScopedTempDir out;
  Json entries = Json::array();
  // The raw texts grow from 0 to 299 characters and start over, so the items differ in length and
  // block ends fall at varying places within them.
  for (int i = 0; i < 30000; ++i) {
    entries.push_back({{"line_number", i},
                       {"level", i % 7 == 0 ? "ERROR" : "INFO"},
                       {"message", "a, [b]] {c}} \"q\", \\\" ],[ \u00e4 " + std::to_string(i)},
                       {"raw", std::string(static_cast<size_t>(i % 300), 'x')},
                       {"is_problem", i % 7 == 0}});
  }
  const Json report = spill(entries, out / "a.json");
  const std::filesystem::path file = text_of(report, "_entries_cache");
  const std::string whole = read_file(file);
  // Makes sure that the file really spans several 1 MiB blocks; with a smaller one the checks
  // below would prove nothing about pieces.
  ASSERT_GT(whole.size(), 3u << 20);
  expect_same_rows(log_rows_for_report(report), rows_from_entries(entries));

  // The reader takes the file in blocks of 1 MiB: an escape split by a
  // block end must not end the string.
  const std::string head = R"([{"message": ")";
  // Head and filler take 1048575 bytes, so the backslash is the last byte of the first block and
  // the quote it escapes is the first of the second.
  const std::string filler((1 << 20) - 1 - head.size(), 'x');
  write_file(file, head + filler + R"(\"], "}, {"message": "b"}])");
  const std::vector<LogRow> split = log_rows_for_report(report);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].text, filler + "\"], ");
  EXPECT_EQ(split[1].text, "b");

  // Starting 1 MiB before the end puts the damage behind more than 2 MiB of good rows, which must
  // then be dropped as well.
  const size_t late = whole.find("\"is_problem\": false", whole.size() - (1 << 20));
  std::string damaged = whole;
  damaged.replace(late, 20, "\"is_problem\": fals ");
  write_file(file, damaged);
  EXPECT_TRUE(log_rows_for_report(report).empty());
}

TEST(LogRowsForReport, PrefersTheReportsOwnRows) {
  testing::ScopedTempDir out;
  write_file(out / "rows.json", R"([{"message": "from file"}])");
  Json report = spilled_report(out / "rows.json");
  // Replaces the empty list, while the file stays readable and holds another text.
  report["entries"] = Json::array({Json{{"message", "own"}}});
  const std::vector<LogRow> rows = log_rows_for_report(report);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "own");
}

}  // namespace
}  // namespace kessalo
