// The stored form of a report: written once in a fixed key order, read back
// tolerantly, and what this program does not know carried through.
#include "report/report_json.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace kessalo {
namespace {

// The returned text goes through Json::parse in most tests, so its layout does not matter there.
// The round trip compares bytes and therefore passes an indent of 2, the same as in the style it
// gives append_json.
std::string stored_text(const Report& report, int indent = -1) {
  std::string text;
  append_report_json(text, report, JsonStyle{.indent = indent, .line_break = "\n"}, 0);
  return text;
}

// Keys come out in the order the mapping iterates them. The expected lists are not alphabetical
// ("path" stands before "group"), so the order checks rest on Json keeping keys in the order they
// were inserted; a mapping that sorts its keys would fail them.
std::vector<std::string> keys_of(const Json& mapping) {
  std::vector<std::string> keys;
  for (auto it = mapping.begin(); it != mapping.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Gives the tests a small report with known numbers: INFO counted twice, ERROR once, one category
// with one example, one entry and one exposure. Several expected texts are worked out from these
// values, so a change here has to be followed there.
Report scanned_report() {
  LogReport scan;
  scan.level_counts.add("INFO");
  scan.level_counts.add("ERROR");
  scan.level_counts.add("INFO");
  scan.category_counts.add("Allgemeiner Fehler");
  IssueExample example;
  example.context = {"   at x"};
  scan.category_examples.push_back({"Allgemeiner Fehler", {example}});
  scan.entries.emplace_back();
  scan.successful_exposures.emplace_back();
  // Set so that the test of the stored form can show it is left out: the exposure's expected text
  // has no line_number, although the record has one.
  scan.successful_exposures.back().line_number = 9;
  return report_of_scan(std::move(scan));
}

TEST(ReportJson, WritesTheFieldsInTheirStoredOrderAndForms) {
  Report report = scanned_report();
  // The integration is a map whose key is a struct. In the stored form key and value are joined
  // into one flat object per map entry, and those objects form a list.
  report.integration[{.night = "2024-01-15", .target = "M 31", .frame_type = "LIGHT", .filter = "Ha"}] = {
      .images = 2, .untimed = 0, .microseconds = 1500000};
  const Json stored = Json::parse(stored_text(report));
  // Comparing the keys as a vector checks their order as well as their presence. This report is no
  // duplicate and has no log link or night events, so the keys for those are missing altogether
  // rather than stored empty.
  EXPECT_EQ(keys_of(stored),
            (std::vector<std::string>{
                "path", "relpath", "group", "size", "mtime", "session_date", "session_time",
                "version", "filename_month", "first_timestamp", "last_timestamp", "line_count",
                "parsed_records", "unreadable", "status", "severity", "level_counts",
                "category_counts", "info_problem_total", "issue_total", "examples",
                "successful_exposures", "integration", "entries_limited", "is_duplicate",
                "entry_count"}));
  // The dump is compared as text, so order counts here too: INFO was added first and stands first,
  // with its second add raising the count to 2 instead of making a new key.
  EXPECT_EQ(stored["level_counts"].dump(), R"({"INFO":2,"ERROR":1})");
  EXPECT_EQ(stored["status"], "Fehler");
  EXPECT_EQ(stored["severity"], "mittel");
  // Only the context was set on this example, yet its other fields are written too, as 0 or empty
  // text.
  EXPECT_EQ(stored["examples"]["Allgemeiner Fehler"][0].dump(),
            R"({"line_number":0,"timestamp":"","level":"","source":"","member":"","message":"","category":"","context":["   at x"]})");
  EXPECT_EQ(stored["successful_exposures"][0].dump(),
            R"({"timestamp":"","path":"","content":"","exposure":"","filter":"","gain":"","offset":"","bin":"","width":"","height":"","frame_type":"","message_count":1,"metadata_source":"log"})")
      << "a stored exposure has no line number";
  // Time is held as whole microseconds and stored as seconds: 1500000 / 1000000 = 1.5. The key
  // microseconds itself does not appear.
  EXPECT_EQ(stored["integration"].dump(),
            R"([{"night":"2024-01-15","target":"M 31","frame_type":"LIGHT","filter":"Ha","images":2,"seconds":1.5,"untimed":0}])");
  EXPECT_EQ(stored["entry_count"], 1);

  report.is_duplicate = true;
  report.duplicate_of = "a.log";
  report.log_file = LogFileLink{.href = "file:///a.log", .name = "a.log", .relpath = "a.log"};
  const Json linked = Json::parse(stored_text(report));
  const std::vector<std::string> keys = keys_of(linked);
  // The last six keys show where the optional ones go: after is_duplicate, which is written in
  // either case, and before entry_count, which stays last among the known keys.
  EXPECT_EQ(std::vector<std::string>(keys.end() - 6, keys.end()),
            (std::vector<std::string>{"is_duplicate", "duplicate_of", "source_log_href",
                                      "source_log_name", "source_log_relpath", "entry_count"}));
}

TEST(ReportJson, ReadsBackWhatItWroteAndCarriesUnknownKeysThrough) {
  Report report = scanned_report();
  report.path = "C:\\Logs\\a.log";
  // The stored form has a count of the entries but not the entries themselves, so they are dropped
  // before the round trip.
  report.entries.clear();
  report.is_duplicate = true;
  report.duplicate_of = "b.log";
  report.log_file = LogFileLink{.href = "file:///C:/Logs/a.log", .name = "a.log",
                                .relpath = "a.log"};
  const std::string text = stored_text(report, 2);

  Json stored = Json::parse(text);
  stored["added_by_a_newer_version"] = Json{{"nested", Json::array({1, "two"})}};
  // A key the program does not know is normally kept, but this one, with its leading underscore,
  // is not. The size check below would find two unknown keys if it were carried through.
  stored["_run_only"] = "dropped";
  const Report read = report_from_json(stored);
  ASSERT_EQ(read.unknown_keys.size(), 1u);
  EXPECT_EQ(read.unknown_keys[0].key, "added_by_a_newer_version");

  // Built from the text as first written, so it never had _run_only. Adding the unknown key to it
  // puts that key at the end, which is where the written report must have it as well.
  Json expected = Json::parse(text);
  expected["added_by_a_newer_version"] = stored["added_by_a_newer_version"];
  EXPECT_EQ(stored_text(read, 2), [&] {
    std::string out;
    append_json(out, expected, JsonStyle{.indent = 2, .line_break = "\n"});
    return out;
  }()) << "same keys, order and bytes, the unknown key last";
}

TEST(ReportJson, MalformedValuesReadAsEmpty) {
  const Json stored = Json::parse(R"({
    "size": "12", "line_count": "7", "level_counts": [1], "category_counts": {"A": "x"},
    "examples": {"A": "not a list", "B": [{"message": 5, "context": "x"}]},
    "version": null, "is_duplicate": "yes",
    "successful_exposures": [3, {"path": "C:\\img\\LIGHT_1.fits", "gain": 120,
                                 "metadata_source": ""}],
    "integration": "none"})");
  const Report report = report_from_json(stored);
  EXPECT_EQ(report.size, -1) << "a size that is not a whole number matches no file";
  // Text holding a number is accepted here, "7" giving 7, while the size "12" above is refused and
  // becomes -1. The two fields follow different rules on purpose of the check, so they cannot
  // share one reader unchanged.
  EXPECT_EQ(report.line_count, 7);
  EXPECT_TRUE(report.level_counts.items.empty());
  EXPECT_EQ(report.category_counts.get("A"), 0);
  // A category whose examples are not a list is kept with an empty list, so both "A" and "B" are
  // counted.
  ASSERT_EQ(report.examples.size(), 2u);
  EXPECT_TRUE(report.examples[0].examples.empty());
  // A number where text is expected becomes its text, 5 giving "5", whereas a context that is not
  // a list is emptied and "x" does not become its single line.
  EXPECT_EQ(report.examples[1].examples[0].message, "5");
  EXPECT_TRUE(report.examples[1].examples[0].context.empty());
  EXPECT_EQ(report.version, "");
  EXPECT_TRUE(report.is_duplicate);
  // The bare 3 in the list is no mapping and is skipped; the exposure after it is still read.
  ASSERT_EQ(report.exposures.held.size(), 1u);
  const ExposureRecord& exposure = report.exposures.held[0];
  EXPECT_EQ(exposure.gain, "120");
  EXPECT_EQ(exposure.frame_type, "LIGHT") << "named by its path";
  EXPECT_EQ(exposure.metadata_source, "log");
  EXPECT_EQ(exposure.message_count, 0) << "absent; readers count it as 1";
  EXPECT_TRUE(report.integration.empty());
  // Even a top level that is not a mapping gives an empty report instead of an exception.
  EXPECT_TRUE(report_from_json(Json::array()).path.empty());
}

TEST(ReportJson, NightEventsAndImageQualityAreStoredWhereTheLogHasThemAndReadBack) {
  Report report = scanned_report();
  report.night_log.add({.line_number = 7, .timestamp = "2024-01-15T21:00:00.0000",
                        .kind = NightEventKind::flip_start, .detail = {}, .value = {}});
  report.night_log.add({.line_number = 9, .timestamp = "2024-01-15T21:05:00.0000",
                        .kind = NightEventKind::target_start, .detail = "M 31", .value = {}});
  report.night_log.add_problem("2024-01-15", "Allgemeiner Fehler");
  // The stored minute is counted from noon of the night's date: 21:06:30 is 9 hours and 6 minutes
  // after noon, so 9 * 60 + 6 = 546, with the seconds dropped.
  report.night_log.add_error("2024-01-15", "2024-01-15T21:06:30.0000");
  report.exposures.held[0].hfr = "2.1";
  report.exposures.held[0].stars = "900";
  report.exposures.held[0].target = "M 31";
  const Json stored = Json::parse(stored_text(report));
  const std::vector<std::string> keys = keys_of(stored);
  EXPECT_EQ(*(std::find(keys.begin(), keys.end(), "examples") + 1), "night_events");
  // Events keep the order they were added in, flip_start first, while the counts put target_start
  // first, so the two orders are independent.
  EXPECT_EQ(stored["night_events"].dump(),
            R"({"counts":{"target_start":1,"flip_start":1},"events":[)"
            R"({"line_number":7,"timestamp":"2024-01-15T21:00:00.0000","kind":"flip_start","detail":"","value":""},)"
            R"({"line_number":9,"timestamp":"2024-01-15T21:05:00.0000","kind":"target_start","detail":"M 31","value":""}],)"
            R"("problems":[{"night":"2024-01-15","category":"Allgemeiner Fehler","count":1}],)"
            R"("error_minutes":[["2024-01-15",546,1]]})");
  const std::vector<std::string> exposure_keys = keys_of(stored["successful_exposures"][0]);
  // These three keys follow metadata_source only when they have a value; the exposure in the first
  // test, which has none of them, ends with metadata_source.
  EXPECT_EQ(std::vector<std::string>(exposure_keys.end() - 4, exposure_keys.end()),
            (std::vector<std::string>{"metadata_source", "hfr", "stars", "target"}));

  const Report read = report_from_json(stored);
  EXPECT_EQ(read.night_log.events, report.night_log.events);
  EXPECT_EQ(read.night_log.counts, report.night_log.counts);
  EXPECT_EQ(read.night_log.problems, report.night_log.problems);
  EXPECT_EQ(read.night_log.error_minutes, report.night_log.error_minutes);
  EXPECT_EQ(read.exposures.held.at(0).hfr, "2.1");
  EXPECT_EQ(read.exposures.held.at(0).target, "M 31");
  EXPECT_FALSE(Json::parse(stored_text(scanned_report())).contains("night_events"))
      << "a log without night events stores none";

  // The -3 is raised to 1 because one flip_start event is kept, even though its line number "x"
  // reads as 0. Of the error minutes only the last survives: 1440 is past the last minute of a
  // day, 1439, and the others have a count of 0, a night that is not text, no list at all, or four
  // elements instead of three.
  const Report odd = report_from_json(Json::parse(R"({"night_events": {
      "counts": {"flip_start": -3, "no such kind": 4},
      "events": [{"kind": "flip_start", "line_number": "x"}, {"kind": "meteor"}, 5],
      "error_minutes": [["2024-01-15", 1440, 1], ["2024-01-15", 3, 0], [1, 2, 3], "no",
                        ["2024-01-15", 10, 2, 4], ["2024-01-15", 10, 2]]}})"));
  ASSERT_EQ(odd.night_log.events.size(), 1u) << "unknown kinds are left out";
  EXPECT_EQ(odd.night_log.events[0].line_number, 0);
  EXPECT_EQ(odd.night_log.counts[static_cast<size_t>(NightEventKind::flip_start)], 1)
      << "never fewer than the events kept";
  EXPECT_EQ(odd.night_log.error_minutes,
            (std::vector<NightErrorMinute>{{"2024-01-15", 10, 2}}))
      << "minutes of a day and counts above zero only";
}

// A long exposure list is handed on in pieces while it is written; the
// pieces make the text the whole mapping would be.
TEST(ReportJson, WritesLongExposureListsInPiecesOfTheWholeText) {
  testing::ScopedTempDir dir;
  Report report;
  report.path = "p";
  // 4000 records with 360 bytes of content each come to more than 1.4 million bytes, enough for
  // the writer to hand on at least one piece in both styles.
  for (int i = 0; i < 4000; ++i) {
    report.exposures.held.push_back(ExposureRecord{.timestamp = "2024-01-02T03:04:05",
                                                   .path = "C:\\img\\" + std::to_string(i),
                                                   .content = std::string(360, 'c')});
  }
  spill_exposure_list(report.exposures, dir / "exposures-0.bin");
  for (const JsonStyle style : {JsonStyle{}, JsonStyle{2, "\r\n"}}) {
    std::string whole;
    append_report_json(whole, report, style, 2);
    std::string streamed;
    std::string pieces;
    // The callback has to clear the text it takes. Anything left in the string would stand both in
    // pieces and in streamed, and the joined text would no longer match.
    append_report_json(streamed, report, style, 2, [&pieces](std::string& text) {
      pieces += text;
      text.clear();
    });
    EXPECT_GT(pieces.size(), 0u) << "handed on in pieces";
    // What was written after the last piece stays in streamed, so it belongs behind the pieces.
    EXPECT_EQ(pieces + streamed, whole) << style.indent;
    std::string laid_out;
    // Parsing the whole text and laying it out again compares the report's own writer with the
    // general one, including line breaks and the indentation of a mapping that does not start at
    // the left margin.
    append_json(laid_out, Json::parse(whole), style, 2);
    EXPECT_EQ(whole, laid_out) << "laid out as append_json lays out the mapping";
  }
}

}  // namespace
}  // namespace kessalo
