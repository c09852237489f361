/*
 * Checks the file names, labels, counts, timeline events and markup behind a log's detail pages,
 * first function by function and then on whole pages written to a temporary folder and read back.
 * Rows made by the helpers pass through detail_log, which joins them with a report, their
 * exposures and their section links into the DetailLog that the page writer takes. Expected values
 * are mostly exact HTML fragments, so a changed attribute order or wording fails here. The
 * DetailPage tests run once in German and once in English, and the last tests write several
 * languages in one call.
 */
#include "site/detail_pages.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/json.h"
#include "platform/platform.h"
#include "site/page_output.h"
#include "site/record_table.h"
#include "site/site_writer.h"
#include "report/report_json.h"
#include "site_fixture.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::body_rows;
using testing::count_of;
using testing::kCamera;
using testing::kGuider;
using testing::make_report;
using testing::slice;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The visible part of a page: the style sheet and the script name every
// class too.
std::string main_of(std::string_view page) { return slice(page, "<main>", "</main>"); }

// Each row gets the same timestamp and the member Run, so headings read like "INFO · Camera · Run"
// and the rows of a test share one second unless at() moves them. The problem flag and the
// category are given apart from the level, which lets a test build an INFO row that counts as a
// problem, that is, a hint.
LogRow record(int64_t line, std::string level, std::string source, std::string text,
              std::string category = {}, bool problem = false) {
  return LogRow{.line_number = line,
                .timestamp = "2024-03-01T21:00:00.1234",
                .level = std::move(level),
                .source = std::move(source),
                .member = "Run",
                .text = std::move(text),
                .category = std::move(category),
                .is_problem = problem};
}

// Level, source, member and timestamp stay at their defaults, as for a line of text that follows a
// record. The heading then falls back to Logtext.
LogRow continuation(int64_t line, std::string text) {
  LogRow row;
  row.line_number = line;
  row.text = std::move(text);
  return row;
}

// Line numbers run from 1 without gaps, so a row's number is its index plus 1 and section bounds
// can be read off directly. The rows share one heading and none is a problem, so together they
// give one heading filter and no timeline event.
std::vector<LogRow> numbered_rows(size_t count) {
  std::vector<LogRow> rows;
  for (size_t i = 0; i < count; ++i) {
    rows.push_back(record(static_cast<int64_t>(i) + 1, "INFO", "Sequence", "line"));
  }
  return rows;
}

// The result points to report, so the report must outlive it. The entries have to be set before
// the section links, which are cut from them.
DetailLog detail_log(const Report& report, std::vector<LogRow> rows, std::string_view slug) {
  DetailLog log;
  log.report = &report;
  log.entries = LogRows::of(rows);
  log.exposures = log_exposures_for(report, slug);
  log.section_links = section_links_for_report(log.entries, slug);
  // A log short enough to have no sections gets no all-sections page either, so its link stays
  // unset.
  if (!log.section_links.empty()) log.all_sections_href = all_sections_href(slug);
  return log;
}

// The limit itself still fits on one page: 10000 rows give no sections, while 10001 give a full
// section and one of a single row. Sections count from 1, both bounds are inclusive, and the last
// one takes the remainder, as in 25000 = 2 x 10000 + 5000.
TEST(SectionLinks, CutLogsOfMoreThan10000RowsInto10000RowSections) {
  const struct {
    size_t rows;
    std::vector<std::string> labels;  // index: start-end (count)
  } cases[] = {
      {10000, {}},
      {10001, {"001: 1-10000 (10000)", "002: 10001-10001 (1)"}},
      {25000, {"001: 1-10000 (10000)", "002: 10001-20000 (10000)", "003: 20001-25000 (5000)"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> labels;
    for (const SectionLink& s :
         section_links_for_report(LogRows::of(numbered_rows(c.rows)), "x.html")) {
      labels.push_back(
          fmt::format("{:03}: {}-{} ({})", s.index, s.start_line, s.end_line, s.count));
      EXPECT_EQ(s.href, log_section_href("x.html", s.index));
    }
    EXPECT_EQ(labels, c.labels) << c.rows << " rows";
  }
}

// The rows without a number are just those that bound a section: the first and last of section 1
// and the single row of section 2, which is both its start and its end. Each is replaced by its
// position counted from 1, so index 9999 gives 10000 and the bounds show no 0.
TEST(SectionLinks, CountRowsWithoutLineNumbersByTheirPosition) {
  std::vector<LogRow> rows = numbered_rows(10001);
  rows[0].line_number = 0;
  rows[9999].line_number = 0;
  rows[10000].line_number = 0;
  const std::vector<SectionLink> sections = section_links_for_report(LogRows::of(rows), "x.html");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].start_line, 1);
  EXPECT_EQ(sections[0].end_line, 10000);
  EXPECT_EQ(sections[1].start_line, 10001);
  EXPECT_EQ(sections[1].end_line, 10001);
}

// One .html ending is removed, whatever its case, and the suffix is put before a new lower-case
// one. So a.html.html keeps its inner .html, and x.htm keeps its whole name. The index is padded
// to at least three digits but not cut, so 1000 takes four.
TEST(SectionFileNames, KeepTheSlugBaseWithoutItsHtmlEndingInAnyCase) {
  const struct {
    std::string_view slug;
    int64_t index;
    std::string_view section;
    std::string_view all;
  } cases[] = {
      {"x.html", 1, "x--abschnitt-001.html", "x--alle-abschnitte.html"},
      {"x.HTML", 2, "x--abschnitt-002.html", "x--alle-abschnitte.html"},
      {"x", 12, "x--abschnitt-012.html", "x--alle-abschnitte.html"},
      {"x.htm", 999, "x.htm--abschnitt-999.html", "x.htm--alle-abschnitte.html"},
      {"a.html.html", 1000, "a.html--abschnitt-1000.html", "a.html--alle-abschnitte.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_section_href(c.slug, c.index), c.section) << c.slug;
    EXPECT_EQ(all_sections_href(c.slug), c.all) << c.slug;
  }
}

// The ellipsis counts towards the limit: 57 letters with a limit of 56 become 55 letters and the
// ellipsis. Spaces left at the cut are dropped first, so 54 letters, three spaces and bcd end in a
// label of 55 characters.
TEST(ShortFilterLabel, CutsLongTextsToTheLimitWithAnEllipsis) {
  // Cut at 20, this keeps 19 characters: 8 for "ERROR · " and 11 for "NINA.Equipm".
  const std::string long_heading =
      "ERROR \u00b7 NINA.Equipment.Equipment.MyCamera.ASCOM \u00b7 Capture";
  // Length is counted in characters, not bytes: the four umlaut letters take 8 bytes in UTF-8, yet
  // a limit of 3 keeps two whole letters and the ellipsis. The last case is UTF-8 text that was
  // once read as Windows-1252, and the label shows it repaired, with each wrong pair turned back
  // into one letter.
  const struct {
    std::string text;
    size_t max_length;
    std::string label;
  } cases[] = {
      {"short", 56, "short"},
      {std::string(56, 'a'), 56, std::string(56, 'a')},
      {std::string(57, 'a'), 56, std::string(55, 'a') + "\u2026"},
      {std::string(54, 'a') + "   bcd", 56, std::string(54, 'a') + "\u2026"},
      {"\u00e4\u00f6\u00fc\u00df", 3, "\u00e4\u00f6\u2026"},
      {long_heading, 20, "ERROR \u00b7 NINA.Equipm\u2026"},
      {"Gr\u00c3\u00b6\u00c3\u0178e", 56, "Gr\u00f6\u00dfe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(short_filter_label(c.text, c.max_length), c.label) << c.text;
  }
}

// The sources are tried in order: the first and last timestamps, then the session date, then the
// file's modification time. A missing last timestamp is filled with the first, so the range has no
// open end. The session date wins over mtime and loses the text after its day, while mtime is
// taken with its time of day. With none of them both ends are empty.
TEST(ReportDateRange, TakesFullTimestampsElseDays) {
  const struct {
    Json stored;
    std::string start;
    std::string end;
  } cases[] = {
      {Json{{"first_timestamp", "2024-03-01T20:00:00.123"},
            {"last_timestamp", "2024-03-02T05:00:00"}},
       "2024-03-01T20:00:00.123", "2024-03-02T05:00:00"},
      {Json{{"first_timestamp", "2024-03-01T20:00:00"}}, "2024-03-01T20:00:00",
       "2024-03-01T20:00:00"},
      {Json{{"session_date", "2024-03-01 extra"}, {"mtime", "2024-03-09T10:00:00"}}, "2024-03-01",
       "2024-03-01"},
      {Json{{"mtime", "2024-03-09T10:00:00"}}, "2024-03-09T10:00:00", "2024-03-09T10:00:00"},
      {Json::object(), "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report_date_range(report_from_json(c.stored)), (std::pair{c.start, c.end}))
        << c.stored.dump();
  }
}

TEST(EntryHeadingText, JoinsTheRecordPartsOrNamesTheLineLogtext) {
  EXPECT_EQ(entry_heading_text(view_of(record(1, "INFO", "Camera", "x"))),
            "INFO \u00b7 Camera \u00b7 Run");
  // Empty parts are left out together with their separator, so a row with just a source gives
  // "Camera" without stray dots. The message text has no part in the heading.
  LogRow partial = record(1, "", "Camera", "x");
  partial.member.clear();
  EXPECT_EQ(entry_heading_text(view_of(partial)), "Camera");
  EXPECT_EQ(entry_heading_text(view_of(continuation(2, "   at Foo()"))), "Logtext");
}

TEST(HeadingFilterCounts, KeepsTheMostFrequentHeadingsWithTiesInFirstOrder) {
  std::vector<LogRow> rows;
  for (int source = 0; source < 16; ++source) {
    // S15 occurs three times, S7 twice and the other 14 sources once, so 16 headings compete for
    // 14 places and the two frequent ones appear late in the input.
    const int repeats = source == 15 ? 3 : (source == 7 ? 2 : 1);
    for (int i = 0; i < repeats; ++i)
      rows.push_back(record(1, "INFO", fmt::format("S{}", source), ""));
  }
  const auto counts = heading_filter_counts(LogRows::of(rows));
  ASSERT_EQ(counts.size(), 14u);
  EXPECT_EQ(counts[0], (std::pair<std::string, int64_t>{"INFO \u00b7 S15 \u00b7 Run", 3}));
  EXPECT_EQ(counts[1].first, "INFO \u00b7 S7 \u00b7 Run");
  // Among the headings with one row the input order decides: S0 to S6 take places 2 to 8, and S8
  // to S12 take places 9 to 13.
  EXPECT_EQ(counts[2].first, "INFO \u00b7 S0 \u00b7 Run");
  EXPECT_EQ(counts[13].first, "INFO \u00b7 S12 \u00b7 Run") << "S13 and S14 fall off";
}

// The two categories with a count of 2 keep the order in which the report lists them, so the sort
// has to be a stable one. The category with a count of 0 must not show up as an empty filter.
TEST(ProblemCategoryCounts, DropsEmptyCategoriesAndSortsStably) {
  Report report = make_report({.categories = {{std::string(kGuider), 2},
                                            {"Unbenutzt", 0},
                                            {std::string(kCamera), 5},
                                            {"Datenbankproblem", 2}}});
  EXPECT_EQ(problem_category_counts(report),
            (std::vector<std::pair<std::string, int64_t>>{
                {std::string(kCamera), 5}, {std::string(kGuider), 2}, {"Datenbankproblem", 2}}));
}

// Renders the rows from 0 to the end without a table around them. Callers that pass the result to
// body_rows therefore add the tbody start and the table's end themselves.
std::string record_rows(std::span<const LogRow> rows, std::string_view lang) {
  const LogRows held = LogRows::of(rows);
  std::string out;
  append_record_rows(out, held, 0, held.size(), lang);
  return out;
}

TEST(RecordRows, MarkProblemRowsAndSplitMessagesAtEveryLineBoundary) {
  const std::vector<LogRow> rows = {
      record(1, "ERROR", "Camera", "Exposure failed\r\n  at Camera.Capture()\n\n",
             std::string(kCamera), true),
      record(2, "WARNING", "Guider", "Lost star"),
      record(3, "INFO", "Sequence", "Hint <b>", "", true),
      continuation(4, "   at Foo()"),
      record(5, "INFO", "Sequence", "first\fsecond"),
  };
  const std::vector<std::string> html = body_rows("<tbody>\n" + record_rows(rows, "en") + "</tbody></table></div>");
  // Five records give five table rows: a message of several lines stays within the cell of its own
  // row.
  ASSERT_EQ(html.size(), 5u);
  EXPECT_TRUE(contains(html[0], R"(<tr class="detail-record-row record-error" data-search-row )"
                                R"(data-date="2024-03-01" data-problem="1" data-category=")" +
                                    std::string(kCamera) +
                                    R"(" data-heading="ERROR · Camera · Run">)"))
      << html[0];
  // The timestamp is split at the T into a date cell and a time cell, and the fraction .1234 is
  // dropped from both the text and the sort key.
  EXPECT_TRUE(contains(
      html[0], R"(<td class="num" data-sort="1">1</td><td class="nowrap" data-sort="2024-03-01">)"
               R"(2024-03-01</td><td data-sort="21:00:00">21:00:00</td>)"));
  EXPECT_TRUE(contains(html[0], R"(<td>ERROR · Camera · Run<br><span class="finding cat-camera")"));
  // The first line of the message stays visible and the rest goes into the tooltip, without its
  // indentation and without the blank lines at the end.
  EXPECT_TRUE(contains(html[0], R"(<td><span class="nina-output" tabindex="0">Exposure failed)"
                                R"(<span class="tooltip">at Camera.Capture()</span></span></td>)"))
      << html[0];
  EXPECT_TRUE(contains(html[1], R"(class="detail-record-row record-warning")"));
  // This row was built with is_problem false, so the WARNING level is enough to mark it as a
  // problem. Its category stays empty.
  EXPECT_TRUE(contains(html[1], R"(data-problem="1" data-category="")"));
  // A hint is a problem row without a row class of its own.
  EXPECT_TRUE(contains(html[2], R"(<tr class="detail-record-row" data-search-row)"));
  EXPECT_TRUE(contains(html[2], R"(data-problem="1")"));
  // Message text is escaped, so markup inside a log line shows as text and cannot break the table.
  EXPECT_TRUE(contains(html[2], "<td>Hint &lt;b&gt;</td>"));
  EXPECT_TRUE(contains(html[3], R"(data-date="" data-problem="0" data-category="" )"
                                R"(data-heading="Logtext">)"));
  // A row without a timestamp still gets its date and time cells, both empty, which keeps the
  // columns aligned. A message of one line keeps its leading spaces, unlike the text of a tooltip.
  EXPECT_TRUE(contains(
      html[3], R"(<td class="nowrap" data-sort=""></td><td data-sort=""></td><td>Logtext</td>)"
               "<td>   at Foo()</td>"));
  // A form feed ends the visible line just as a newline does.
  EXPECT_TRUE(contains(html[4], R"(first<span class="tooltip">second</span>)"));
}

TEST(RecordRows, SplitAtEachKindOfLineBoundary) {
  // This is the set at which Python's str.splitlines cuts. The last three entries are the UTF-8
  // bytes of U+0085, U+2028 and U+2029, so the splitter has to match sequences of several bytes
  // and not just single characters.
  const std::string_view boundaries[] = {"\n", "\r", "\r\n", "\v", "\f", "\x1c", "\x1d",
                                         "\x1e", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  for (std::string_view boundary : boundaries) {
    // The boundary stands in the text twice: the first parts the visible line from the tooltip,
    // the second parts two lines inside it. Whatever the boundary was, the tooltip joins its lines
    // with a plain newline, and the pair \r\n leaves no blank line between them.
    const std::string text = "head" + std::string(boundary) + "one" + std::string(boundary) + "two";
    const std::string row = record_rows(std::vector{record(1, "INFO", "S", text)}, "de");
    EXPECT_TRUE(contains(row, "head<span class=\"tooltip\">one\ntwo</span>"))
        << "boundary " << ::testing::PrintToString(boundary) << ": " << row;
  }
  // A tooltip needs text after the first line. The unit separator \x1f is no boundary, though its
  // neighbours \x1c to \x1e are, and a rest that is empty or holds just spaces leaves a plain
  // cell.
  for (std::string_view single : {"no boundary\x1f here", "end boundary\n", "spaces\n   \n"}) {
    const std::string row =
        record_rows(std::vector{record(1, "INFO", "S", std::string(single))}, "de");
    EXPECT_FALSE(contains(row, "nina-output")) << ::testing::PrintToString(single);
  }
}

// With no rows, append_record_rows writes one placeholder row instead. Its colspan of 5 has to
// match the five headings, so a new column means changing both.
TEST(RecordTable, WrapsRowsIntoTheSortableTableAndShowsAnEmptyRow) {
  const std::string table =
      record_table_start("de") + record_rows({}, "de") + std::string(RECORD_TABLE_END);
  EXPECT_EQ(
      table,
      R"(<div class="table-wrap"><table class="sortable"><thead><tr><th>Zeile</th>)"
      R"(<th>Datum</th><th>Uhrzeit</th><th>Überschrift</th><th>NINA-Ausgabe</th></tr></thead>)"
      "<tbody>\n<tr><td colspan=\"5\">Keine Fehler- oder Warnkategorie erkannt.</td></tr>\n"
      "</tbody></table></div>");
}

// Takes the row by value and returns it changed, so a call to record() can be wrapped in place.
LogRow at(LogRow row, std::string timestamp) {
  row.timestamp = std::move(timestamp);
  return row;
}

TEST(ReportTimelineEvents, GiveOneEventPerProblemRowWithATimestampWhenTheyLieApart) {
  const Report report = make_report({.relpath = "NINA\\a.log",
                                   .first_timestamp = "2024-03-01T20:00:00",
                                   .errors = 1,
                                   .warnings = 1});
  // An ERROR without a timestamp has no place on the timeline and gives no event, although its
  // level makes it a problem.
  LogRow untimed = record(4, "ERROR", "Camera", "x");
  untimed.timestamp.clear();
  const DetailLog log = detail_log(
      report,
      {record(1, "INFO", "Sequence", "fine"), record(2, "ERROR", "Camera", "x"),
       at(record(3, "INFO", "Sequence", "hint", "", true), "2024-03-02T03:00:00.0000"), untimed},
      "a.html");
  // Four rows give two events: the INFO row is no problem, and the last row has no time. The hint
  // lies six hours after the error, so the two fall into different buckets.
  const Json events = Json::parse(report_timeline_events(log));
  ASSERT_EQ(events.size(), 2u);
  // An event that stands for one row has no "until" key. Its name is the level and source with a
  // space between, not the dotted heading, and log_id is the report's relative path with its
  // backslashes.
  EXPECT_EQ(events[0], (Json{{"date", "2024-03-01"}, {"at", "2024-03-01T21:00:00.1234"},
                             {"name", "ERROR Camera"}, {"errors", 1}, {"log_id", "NINA\\a.log"}}));
  EXPECT_EQ(text_of(events[1], "name"), "INFO Sequence");
  EXPECT_EQ(text_of(events[1], "date"), "2024-03-02");
}

// An error storm: a problem line every second for hours gives at most
// TIMELINE_BUCKETS events, each with the number of lines it stands for,
// the span it covers and the names of its lines.
TEST(ReportTimelineEvents, MergeProblemRowsOfOneTimeBucketIntoOneEvent) {
  const Report report = make_report({.relpath = "storm.log", .errors = 1});
  std::vector<LogRow> rows;
  constexpr int kSeconds = 6 * 3600;
  for (int second = 0; second < kSeconds; ++second) {
    // Hours count on from 20 past midnight, so hour / 24 moves the day on: second 14400 gives hour
    // 24, which is 2024-03-02 at 00:00:00.
    const int hour = 20 + second / 3600;
    rows.push_back(at(record(second + 1, second % 2 ? "WARNING" : "ERROR", "Camera", "x"),
                      fmt::format("2024-03-{:02}T{:02}:{:02}:{:02}.5000", 1 + hour / 24,
                                  hour % 24, second / 60 % 60, second % 60)));
  }
  // These three rows fall into the same second as the last storm row, so they join the last bucket
  // and bring it to five different names.
  rows.push_back(at(record(kSeconds + 1, "ERROR", "Guider", "lost"), "2024-03-02T01:59:59.9000"));
  rows.push_back(at(record(kSeconds + 2, "ERROR", "Focuser", "x"), "2024-03-02T01:59:59.9500"));
  rows.push_back(at(record(kSeconds + 3, "ERROR", "Dome", "x"), "2024-03-02T01:59:59.9900"));

  const Json events =
      Json::parse(report_timeline_events(detail_log(report, std::move(rows), "storm.html")));
  // 21600 seconds in buckets of 44 seconds (21600 / 500, rounded up).
  ASSERT_EQ(events.size(), 491u);
  // Merging must not lose rows: the sum over the events is the number of problem rows. The
  // "errors" value counts warnings as well.
  int64_t total = 0;
  for (const Json& event : events) total += int_of(event, "errors");
  EXPECT_EQ(total, kSeconds + 3);
  // The first bucket holds the seconds 0 to 43, so it counts 44 rows and ends at the last row it
  // holds, not at the bucket's edge. Names that repeat are listed once, in the order they first
  // occur.
  EXPECT_EQ(events[0], (Json{{"date", "2024-03-01"},
                             {"at", "2024-03-01T20:00:00.5000"},
                             {"until", "2024-03-01T20:00:43.5000"},
                             {"name", "ERROR Camera, WARNING Camera"},
                             {"errors", 44},
                             {"log_id", "storm.log"}}));
  const Json& last = events.back();
  EXPECT_EQ(text_of(last, "until"), "2024-03-02T01:59:59.9900");
  // At most three names are written out, so the Focuser and Dome rows are covered by the ellipsis.
  EXPECT_EQ(text_of(last, "name"), "ERROR Camera, WARNING Camera, ERROR Guider, \u2026");
}

// Without rows the report's own totals stand in: 3 errors, 2 warnings and 1 hint make one event
// that counts 6. It is named after the file alone, while log_id keeps the folder. A report whose
// totals are all 0 gives an empty array.
TEST(ReportTimelineEvents, DrawALogWithoutRowsAtItsFirstTimestamp) {
  const Report report = make_report({.relpath = "NINA\\big.log",
                                   .first_timestamp = "2024-03-01T20:00:00",
                                   .errors = 3, .warnings = 2, .hints = 1});
  EXPECT_EQ(Json::parse(report_timeline_events(detail_log(report, {}, "big.html"))),
            Json::array({Json{{"date", "2024-03-01"}, {"at", "2024-03-01T20:00:00"},
                              {"name", "big.log"}, {"errors", 6}, {"log_id", "NINA\\big.log"}}}));
  const Report quiet =
      make_report({.relpath = "quiet.log", .first_timestamp = "2024-03-01T20:00:00"});
  EXPECT_EQ(report_timeline_events(detail_log(quiet, {}, "quiet.html")), "[]");
}

// A German and an English page of one log with problems.
class DetailPage : public ::testing::TestWithParam<std::string_view> {
 protected:
  DetailPage()
      : report_(make_report({.relpath = "NINA\\Logs\\20240301-nina.log",
                             .first_timestamp = "2024-03-01T20:00:00",
                             .errors = 1,
                             .warnings = 1,
                             .categories = {{std::string(kCamera), 1}}})) {
    report_.version = "3.1.2";
    testing::link_to(report_, "file:///C:/NINA/Logs/NINA/Logs/20240301-nina.log");
  }

  // The page of `log` named `page` (its slug, a section's or the
  // all-sections page's file), as write_log_pages writes it.
  std::string written(const DetailLog& log, std::string_view slug, std::string_view page) const {
    // The folder goes away when this function returns, so the page is read into the returned
    // string before that.
    testing::ScopedTempDir dir;
    const std::filesystem::path logs = dir / std::string(GetParam()) / "logs";
    std::filesystem::create_directories(logs);
    // A named copy is needed because the span passed below points at this variable for the length
    // of the call.
    const std::string_view lang = GetParam();
    write_log_pages(dir.path(), std::span(&lang, 1), log, folders_, slug);
    return testing::read_file(logs / std::string(page));
  }
  // The log's main page has the slug itself as its file name, so the slug is passed for both.
  std::string render(const DetailLog& log, std::string_view slug) const {
    return written(log, slug, slug);
  }

  // The suite is run with "de" and "en" alone, so whatever is not German is English.
  bool german() const { return GetParam() == "de"; }
  std::string other() const { return german() ? "en" : "de"; }

  Report report_;
  std::vector<std::string> folders_ = {"C:\\NINA\\Logs"};
};

TEST_P(DetailPage, ShowsTheCardTheTabsTheFilterBarAndEveryRow) {
  const DetailLog log = detail_log(
      report_,
      {record(1, "INFO", "Sequence", "start"),
       record(2, "ERROR", "Camera", "failed", std::string(kCamera), true),
       record(3, "WARNING", "Guider", "drift")},
      "20240301-nina.html");
  const std::string page = render(log, "20240301-nina.html");

  EXPECT_TRUE(contains(page, "<title>20240301-nina.log</title>"));
  EXPECT_TRUE(contains(page, R"(<a href="../logs.html" class="active">)"));
  // Pages lie in a language's logs folder, so the link climbs two levels to reach the page of the
  // same name in the other language.
  EXPECT_TRUE(contains(page, "href=\"../../" + other() + "/logs/20240301-nina.html\""));
  EXPECT_TRUE(contains(page, R"(<a href="../belichtungen.html">)"));
  EXPECT_TRUE(contains(page, R"(href="../../log-ordner.txt")"));
  // The search is limited to the main part because the page's script can name the filter even
  // where no bar is shown.
  EXPECT_FALSE(contains(main_of(page), "filterFrom")) << "no date filter bar";
  EXPECT_TRUE(contains(page, R"(id="timelineTrack")"));
  // The timeline starts at the report's first timestamp, an hour before the rows, which are
  // stamped 21:00.
  EXPECT_TRUE(contains(page, R"(const SITE_MIN_DATE = "2024-03-01T20:00:00";)"));
  // The two problem rows share their second, so they are one tick.
  EXPECT_TRUE(contains(page, R"("at":"2024-03-01T21:00:00.1234","name":"ERROR Camera, )"
                             R"(WARNING Guider","errors":2)"));

  // Checks on the slice show that the text is inside the card, as the file name also stands in the
  // title and elsewhere on the page.
  const std::string card = slice(page, "<article", "</article>");
  EXPECT_TRUE(contains(card, R"(<article class="log-card filter-card" data-date="2024-03-01">)"));
  EXPECT_TRUE(contains(card, R"(<span class="date-badge">2024-03-01</span><span class="pill )"));
  EXPECT_TRUE(contains(card, "<h3>20240301-nina.log</h3>"));
  EXPECT_TRUE(contains(card, R"(<p class="small"><a class="source-link" )"
                             R"(href="file:///C:/NINA/Logs/NINA/Logs/20240301-nina.log">)"
                             "NINA\\Logs\\20240301-nina.log</a> · NINA · Version 3.1.2 · "));
  // The 40 comes from the report that make_report builds and not from the three rows, so the card
  // can tell the size of a log whose rows are not on the page.
  EXPECT_TRUE(contains(card, german() ? " 40 Zeilen</p>" : " 40 Rows</p>"));
  EXPECT_TRUE(contains(card, german()
                                 ? "<b>Fehler:</b> 1 · <b>Warnungen:</b> 1 · <b>Hinweise:</b> 0"
                                 : "<b>Errors:</b> 1 · <b>Warnings:</b> 1 · <b>Hints:</b> 0"));
  EXPECT_TRUE(contains(card, R"(<span class="finding cat-camera")"));

  EXPECT_TRUE(contains(page,
                       R"(<div class="tab-list primary-tabs" role="tablist">)"
                       R"(<button class="tab-button active" type="button" data-tab="logs">)"));
  EXPECT_TRUE(contains(page, R"(<section class="tab-panel" data-panel="logs">)"));
  EXPECT_TRUE(contains(page, R"(<section class="tab-panel" data-panel="exposures" hidden>)"));
  const std::string bar = slice(page, R"(<section class="detail-controls">)", "</section>");
  EXPECT_TRUE(contains(bar, R"(class="detail-mode-button active" data-mode="all")"));
  EXPECT_TRUE(contains(bar, R"(data-mode="noerror")"));
  EXPECT_TRUE(contains(bar, R"(<input id="localSearchInput" type="search")"));
  // The report has one category, so there is one category button.
  EXPECT_EQ(count_of(bar, "detail-category-button"), 1u);
  EXPECT_TRUE(contains(bar, R"(data-heading="ERROR · Camera · Run" title="ERROR · Camera · Run">)"
                            "ERROR · Camera · Run (1)</button>"));
  EXPECT_EQ(body_rows(page).size(), 3u);
  // The order of the two positions shows that the table comes after the start of the logs panel.
  EXPECT_LT(page.find("data-panel=\"logs\""), page.find("<table class=\"sortable\">"));
  EXPECT_FALSE(contains(main_of(page), "section-links"));
}

// One row over the limit is enough to replace the table by links to two sections. The file names
// keep the German word in both languages, so the same link works under de and en, and just the
// label and the title are translated.
TEST_P(DetailPage, ShowsTheSectionPanelInsteadOfTheTableOfALongLog) {
  const DetailLog log = detail_log(report_, numbered_rows(10001), "20240301-nina.html");
  const std::string page = render(log, "20240301-nina.html");
  const std::string panel = slice(page, R"(<div class="section-links">)", "</div>");
  const std::string section = german() ? "Abschnitt" : "Section";
  EXPECT_TRUE(contains(panel, R"(<a href="20240301-nina--abschnitt-001.html" title="10000 )" +
                                  std::string(german() ? "Einträge" : "Records") + "\">" + section +
                                  " 001: 1-10000</a>"))
      << panel;
  EXPECT_TRUE(contains(panel, section + " 002: 10001-10001</a>"));
  // The warning is a JavaScript string literal inside the attribute.
  EXPECT_TRUE(contains(panel,
                       R"(<a class="section-all" href="20240301-nina--alle-abschnitte.html" )"
                       R"(onclick="return confirm(&quot;)"))
      << panel;
  EXPECT_FALSE(contains(main_of(page), "detail-record-row")) << "no table";
  // The filter bar stays although the page has no rows of its own.
  EXPECT_TRUE(contains(page, R"(<section class="detail-controls">)"));
}

// The report is marked as limited and the log has no rows, so a notice takes the table's place. No
// rows also means no sections, so the section links must be missing as well.
TEST_P(DetailPage, ShowsTheNoticeForALogWhoseRowsWereNotCaptured) {
  report_.entries_limited = true;
  const DetailLog log = detail_log(report_, {}, "20240301-nina.html");
  const std::string page = render(log, "20240301-nina.html");
  EXPECT_TRUE(contains(page, german() ? "<p class=\"table-help\">Diese Logdatei ist zu groß"
                                      : "<p class=\"table-help\">This log file is too large"));
  EXPECT_FALSE(contains(main_of(page), "section-links"));
  EXPECT_FALSE(contains(page, std::string("<th>") + (german() ? "Zeile" : "Line")));
  // Category buttons are built from the report's counts and so survive without rows, while heading
  // buttons are counted from the rows and vanish.
  EXPECT_EQ(count_of(main_of(page), "detail-category-button"), 1u);
  EXPECT_EQ(count_of(main_of(page), "detail-heading-button"), 0u);
  // The event falls back to the report's totals, 1 error and 1 warning, at its first timestamp.
  EXPECT_TRUE(
      contains(page, R"("at":"2024-03-01T20:00:00","name":"20240301-nina.log","errors":2)"));
}

TEST_P(DetailPage, SectionPageShowsItsSliceWithTheWholeLogsFilters) {
  std::vector<LogRow> rows = numbered_rows(10001);
  // The last row is the only one in section 2, and it differs in heading from the 10000 before it,
  // so the page's filters and its table can be told apart.
  rows[10000] = record(10001, "ERROR", "Camera", "last", std::string(kCamera), true);
  const DetailLog log = detail_log(report_, std::move(rows), "20240301-nina.html");
  // Index 1 of the vector is section 002, as the sections' own numbers start at 1.
  const std::string page = written(log, "20240301-nina.html", log.section_links[1].href);
  const std::string section = german() ? "Abschnitt" : "Section";
  EXPECT_TRUE(contains(page, "<title>20240301-nina.log - " + section + " 002</title>"));
  EXPECT_TRUE(
      contains(page, "href=\"../../" + other() + "/logs/20240301-nina--abschnitt-002.html\""));
  // A section page leads back to the log's main page, since it has neither the card nor the tabs.
  EXPECT_TRUE(contains(page, R"(<p><a href="20240301-nina.html">20240301-nina.log</a></p>)"));
  EXPECT_TRUE(contains(page, "<h2>" + std::string(german() ? "Alle Logzeilen" : "All log lines") +
                                 " - " + section + " 002</h2>"));
  EXPECT_FALSE(contains(main_of(page), "log-card"));
  EXPECT_FALSE(contains(main_of(page), "tab-button"));
  const std::vector<std::string> table = body_rows(page);
  ASSERT_EQ(table.size(), 1u);
  // The row keeps its line number from the whole log and does not start again at 1.
  EXPECT_TRUE(contains(table[0], R"(data-sort="10001")"));
  // This heading does not occur in the section's one row, so its count of 10000 must come from the
  // whole log.
  EXPECT_TRUE(contains(page, "INFO · Sequence · Run (10000)</button>"))
      << "filters of the whole log";
}

// 25000 rows make three sections, and each is embedded as a frame that loads its own page. No
// record rows are written into this page itself, so its size does not grow with theirs.
TEST_P(DetailPage, AllSectionsPageEmbedsEverySection) {
  const DetailLog log = detail_log(report_, numbered_rows(25000), "20240301-nina.html");
  const std::string page = written(log, "20240301-nina.html", log.all_sections_href);
  const std::string section = german() ? "Abschnitt" : "Section";
  EXPECT_TRUE(
      contains(page, "href=\"../../" + other() + "/logs/20240301-nina--alle-abschnitte.html\""));
  EXPECT_TRUE(contains(page, R"(<section class="panel section-warning"><p>)"));
  EXPECT_EQ(count_of(page, "<iframe class=\"section-frame\""), 3u);
  // The page is read back as it was written, so the break between the two tags is the platform's
  // own and cannot be spelled as a fixed \n.
  EXPECT_TRUE(contains(page, "<h2>" + section + " 003</h2>" + std::string(platform::line_break()) +
                             "<iframe class=\"section-frame\" "
                             "src=\"20240301-nina--abschnitt-003.html\" title=\"" + section +
                             " 003\"></iframe>"));
  EXPECT_FALSE(contains(main_of(page), "detail-record-row"));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, DetailPage, ::testing::Values("de", "en"));

TEST(WriteLogPages, WritesTheDetailPageThenEachSectionAndTheAllSectionsPage) {
  testing::ScopedTempDir dir;
  constexpr std::string_view kLangs[] = {"de", "en"};
  for (std::string_view lang : kLangs) std::filesystem::create_directories(dir / lang / "logs");
  const Report report = make_report({.relpath = "big.log", .first_timestamp = "2024-03-01T20:00:00"});
  // 20001 rows give two full sections and a third with one row, so each language gets five files:
  // the main page, three sections and the all-sections page.
  const DetailLog log = detail_log(report, numbered_rows(20001), "big.html");
  write_log_pages(dir.path(), kLangs, log, {}, "big.html");
  for (std::string_view lang : kLangs) {
    for (std::string_view name : {"big.html", "big--abschnitt-001.html", "big--abschnitt-002.html",
                                  "big--abschnitt-003.html", "big--alle-abschnitte.html"}) {
      const std::string page = testing::read_file(dir / lang / "logs" / name);
      // Checking both the start and the end of the text shows that the page was written to its
      // last tag and not cut short.
      EXPECT_TRUE(page.starts_with("<!doctype html>")) << lang << "/" << name;
      EXPECT_TRUE(page.ends_with("</html>")) << lang << "/" << name;
    }
    // The table's heading row is a plain tr without a class, so this pattern counts just the
    // record rows.
    EXPECT_EQ(count_of(testing::read_file(dir / lang / "logs" / "big--abschnitt-001.html"),
                       "<tr class="),
              10000u);
  }

  const DetailLog short_log = detail_log(report, numbered_rows(3), "small.html");
  // subspan(1) leaves "en" alone, so the German folder must stay without the page. Three rows are
  // far below the section limit, so no all-sections page is written either.
  write_log_pages(dir.path(), std::span(kLangs).subspan(1), short_log, {}, "small.html");
  EXPECT_TRUE(std::filesystem::exists(dir / "en" / "logs" / "small.html"));
  EXPECT_FALSE(std::filesystem::exists(dir / "de" / "logs" / "small.html"));
  EXPECT_FALSE(std::filesystem::exists(dir / "en" / "logs" / "small--alle-abschnitte.html"));
}

// Rows are made into markup once for both languages unless a row carries a
// category, whose badge is worded in each.
TEST(WriteLogPages, EachLanguageShowsItsOwnBadgesAndTheSameOtherRows) {
  testing::ScopedTempDir dir;
  constexpr std::string_view kLangs[] = {"de", "en"};
  for (std::string_view lang : kLangs) std::filesystem::create_directories(dir / lang / "logs");
  const Report report = make_report({.relpath = "big.log", .first_timestamp = "2024-03-01T20:00:00"});
  std::vector<LogRow> rows = numbered_rows(10002);
  // Section 2 holds the rows at index 10000 and 10001, one plain and one with a category, so a
  // single page shows both the shared and the worded case.
  rows[10001] = record(10002, "ERROR", "Camera", "failed", std::string(kCamera), true);
  // The rows are passed without a move because alone() reads the last one again further down.
  write_log_pages(dir.path(), kLangs, detail_log(report, rows, "big.html"), {}, "big.html");
  const auto rows_of = [&](std::string_view lang, std::string_view page) {
    return body_rows(testing::read_file(dir / lang / "logs" / page));
  };
  EXPECT_EQ(rows_of("de", "big--abschnitt-001.html"), rows_of("en", "big--abschnitt-001.html"));
  const std::vector<std::string> german = rows_of("de", "big--abschnitt-002.html");
  const std::vector<std::string> english = rows_of("en", "big--abschnitt-002.html");
  ASSERT_EQ(german.size(), 2u);
  ASSERT_EQ(english.size(), 2u);
  EXPECT_EQ(german[0], english[0]);
  EXPECT_NE(german[1], english[1]);
  // Renders the one row by itself in a given language. The inequality above would also hold if the
  // two languages were swapped, so each page's row is compared with the row made for its own
  // language.
  const auto alone = [&](std::string_view lang) {
    return body_rows("<tbody>\n" + record_rows(std::span(&rows[10001], 1), lang) +
                     "</tbody></table></div>");
  };
  EXPECT_EQ(german[1], alone("de")[0]);
  EXPECT_EQ(english[1], alone("en")[0]);
}

TEST(WriteReportSite, WritesEveryPageOfEachActiveLogAndTheExposuresPageInBothLanguages) {
  testing::ScopedTempDir out;
  std::vector<LogEntry> entries;
  for (int line = 1; line <= 10001; ++line) {
    entries.push_back(LogEntry{.line_number = line, .level = "INFO", .message = "m"});
  }
  // The two reports share a file name in different folders, which would call for a second slug if
  // the copy had pages. The duplicate flag is what stops long-2.html from being written.
  std::vector<Report> reports = {
      make_report({.relpath = "NINA\\long.log", .first_timestamp = "2024-03-01T20:00:00"}),
      make_report({.relpath = "Backup\\long.log", .first_timestamp = "2024-03-01T20:00:00",
                   .duplicate = true}),
  };
  reports[0].entries = entries;
  write_report_site(reports, {}, out.path());
  for (std::string_view lang : {"de", "en"}) {
    const std::filesystem::path logs = out / lang / "logs";
    for (std::string_view name : {"long.html", "long--abschnitt-001.html",
                                  "long--abschnitt-002.html", "long--alle-abschnitte.html"}) {
      EXPECT_TRUE(std::filesystem::exists(logs / name)) << lang << "/" << name;
    }
    EXPECT_FALSE(std::filesystem::exists(logs / "long-2.html")) << "duplicates have no page";
    EXPECT_TRUE(contains(testing::read_file(out / lang / "belichtungen.html"), "</html>"));
  }
  // The caller's reports must still hold their entries after the site is written, so the writer
  // may not move them out or clear them.
  EXPECT_EQ(reports[0].entries.size(), 10001u) << "the run's report keeps what it had";
}

}  // namespace
}  // namespace kessalo
