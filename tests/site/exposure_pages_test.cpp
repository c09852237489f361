/*
 * Checks the HTML that lists successful exposures, from single formatted values up to whole paged
 * files written into a temporary folder. The tests build reports through log_with, which stores
 * compacted exposures the way the page code expects them, and then search the produced markup for
 * exact fragments. Site pages go through exposures_pages, which builds a listing, writes the
 * files, removes the listing's run files and reads the pages back in page order; shown_paths and
 * filter_days then pull the image paths and the date filter out of that text. The tab and the
 * extra pages of a single log are tested apart, because they keep log order while the site pages
 * sort newest first.
 */
#include "site/exposure_pages.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/exposure_compaction.h"
#include "base/record_file.h"
#include "report/integration.h"
#include "site/detail_pages.h"
#include "site/exposure_display.h"
#include "site/page_output.h"
#include "site/site_figures.h"
#include "site_fixture.h"
#include "test_support.h"

namespace kessalo {
namespace {

using testing::body_rows;
using testing::count_of;
using testing::LogSpec;
using testing::make_report;
using testing::read_file;
using testing::ScopedTempDir;
using testing::slice;

// An empty part is found in any text, so this returns true for it; expectations have to pass a
// real fragment.
bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

using Exposures = std::vector<ExposureRecord>;

// Only timestamp, path and exposure value vary. The other fields are fixed, so records built here
// can differ only in those three, and tests that look for "Ha", "LIGHT" or 6248 rely on these
// constants.
ExposureRecord exposure(std::string timestamp, std::string path, std::string value = "300.00s") {
  return ExposureRecord{.line_number = 10,
                        .timestamp = std::move(timestamp),
                        .path = std::move(path),
                        .content = "Saved image",
                        .exposure = std::move(value),
                        .filter_name = "Ha",
                        .gain = "100",
                        .offset = "10",
                        .binning = "1x1",
                        .width = "6248",
                        .height = "4176",
                        .frame_type = "LIGHT"};
}

// The duplicate flag goes into the report itself; the exposures are compacted either way, so it is
// up to the code under test to leave such a log out.
Report log_with(std::string relpath, std::string first_timestamp, Exposures exposures,
                bool duplicate = false) {
  // make_report is given no exposures. They are set afterwards, so that the compacted records are
  // what the report ends up holding.
  Report report = make_report({.relpath = std::move(relpath),
                               .first_timestamp = std::move(first_timestamp),
                               .duplicate = duplicate});
  // As the run's compaction step leaves them for the pages.
  report.exposures.held = compact_exposures(ExposureList{.held = std::move(exposures), .file = {}});
  return report;
}

// The exposures of a report holding `list`, as the pages show them.
std::vector<ExposureRecord> shown(Exposures list) {
  // The first timestamp is left empty, so the dates a test sees can come only from the exposures
  // or from bounds the test passes itself.
  return exposures_for_report(log_with("a.log", "", std::move(list)));
}

// The two formatters differ on zero: an HFR of 0 is blank, while 0 stars is a real count and stays
// "0". Both want the whole text to be a number, so "2.1 <b>" and "12 <i>" give nothing, which also
// keeps markup in a value out of the page. HFR values get two decimals and end below 1000: "999.5"
// becomes "999.50" and "1000" becomes blank.
TEST(ImageQualityValues, ShowANumberOrNothing) {
  const std::pair<std::string_view, std::string_view> hfr[] = {
      // An HFR of 0 is what a frame without detected stars gives: no value.
      {"2.0471", "2.05"}, {"1.604065807017856", "1.60"}, {"0", ""}, {"NaN", ""},
      {"-1", ""},        {"1e308", ""},                  {"999.5", "999.50"},
      {"1000", ""},      {"2.1 <b>", ""},                {"", ""}};
  for (const auto& [value, shown] : hfr) EXPECT_EQ(format_hfr_value(value), shown) << value;
  const std::pair<std::string_view, std::string_view> stars[] = {
      {"1220", "1220"}, {"0", "0"}, {"-3", ""}, {"1234567890", ""}, {"12 <i>", ""}, {"", ""}};
  // Streaming the input names the failing row, since one expectation serves the whole table.
  for (const auto& [value, shown] : stars) EXPECT_EQ(format_star_count(value), shown) << value;
}

// A leading number is rewritten in plain decimal form and the rest is kept as its unit. For
// "+.5e+2x" the number is 0.5 times 100, so "50x" is shown. An "e" without exponent digits belongs
// to the unit, which is why "5eV" stays as it is.
TEST(FormatExposureValue, NormalisesTheLeadingNumberExactly) {
  // The rounding rows sit on either side of a tie at the 28th digit.
  // "1.0000000000000000000000000005" has 29 digits and ends exactly on a half; the digit before is
  // an even 0, so it stays and "1" is left. With ...0015 that digit is an odd 1 and goes up to 2.
  // With ...00051 the remainder is above a half, so it rounds up although the digit before is
  // even. Binary floating point could not hold these digits, so the formatter has to work in
  // decimal.
  const struct {
    std::string_view value;
    std::string_view shown;
  } cases[] = {
      {"300.00s", "300s"},
      {"0.0010", "0.001"},
      {".5s", "0.5s"},
      {"2.5E1", "25"},
      {"1e-7", "0.0000001"},
      {"1.5e-3s", "0.0015s"},
      {"-0.0", "0"},
      {"+.5e+2x", "50x"},
      {"00012.3400", "12.34"},
      {"120.50 sec", "120.5 sec"},
      {"300 s", "300 s"},
      {"  42 s\t", "42 s"},
      {"5eV", "5eV"},
      {"abc", "abc"},
      {"", ""},
      // 28 significant digits, the rest rounded half to even.
      {"1234567890123456789012345678901234567890", "1234567890123456789012345679000000000000"},
      {"9999999999999999999999999999.5", "10000000000000000000000000000"},
      {"1.0000000000000000000000000005", "1"},
      {"1.0000000000000000000000000015", "1.000000000000000000000000002"},
      {"1.00000000000000000000000000051", "1.000000000000000000000000001"},
      // A number that would take more than 40 characters written out is
      // shown as written, cut after 40 with an ellipsis.
      {"1e308s", "1e308s"},
      {"5e-324s", "5e-324s"},
      {"1e999999s", "1e999999s"},
      {"12345678901234567890123456789012345678901234567890 s",
       "1234567890123456789012345678901234567890\u2026"},
      // Beyond the exponent range the text stays; far below it the value is 0.
      {"1e1000000", "1e1000000"},
      {"5e-1000027", "0"},
      // A rest that spans lines is no unit.
      {"300s\nfoo", "300s\nfoo"},
      // Doubly encoded text is repaired first ("Âµs" -> "µs").
      {"300\xC3\x82\xC2\xB5s", "300\xC2\xB5s"},
  };
  // The rows are independent, so EXPECT lets the loop go on and report each one that differs.
  for (const auto& c : cases) {
    EXPECT_EQ(format_exposure_value(c.value), c.shown) << "value: " << c.value;
  }
}

// Escaping has to come before the break tags are inserted; the other way round, the <wbr> tags
// would be escaped too and appear as text.
TEST(PathBreakHtml, AddsABreakChanceAfterEveryBackslashOfTheEscapedPath) {
  EXPECT_EQ(path_break_html("C:\\Astro\\M<31> & co\\light.fits"),
            "C:\\<wbr>Astro\\<wbr>M&lt;31&gt; &amp; co\\<wbr>light.fits");
  // Forward slashes get no break chance, so a path without backslashes or special characters comes
  // back unchanged.
  EXPECT_EQ(path_break_html("/plain/path"), "/plain/path");
}

TEST(ExposureDateRange, SpansTheExposureDaysOrFallsBackToTheGivenBounds) {
  // The later day comes first and one record has no timestamp, so the result must come from
  // comparing days and skipping the empty one, not from taking the first and last record.
  const auto items = shown(Exposures{exposure("2024-03-02T01:00:00", "a"),
                                        exposure("2024-03-01T22:00:00", "b"), exposure("", "c")});
  // "x" and "y" are no dates, so they would stand out if the fallback were used although dated
  // exposures exist.
  EXPECT_EQ(exposure_date_range(items, {"x", "y"}),
            (std::pair<std::string, std::string>{"2024-03-01", "2024-03-02"}));
  const auto one_day = shown(Exposures{exposure("2024-03-01T22:00:00", "a")});
  // A single dated exposure gives the same day for both ends.
  EXPECT_EQ(exposure_date_range(one_day, {"x", "y"}),
            (std::pair<std::string, std::string>{"2024-03-01", "2024-03-01"}));
  // No record has a timestamp, so the bounds are used, each cut to its day: "2024-01-01T20:00:00"
  // becomes "2024-01-01".
  EXPECT_EQ(exposure_date_range(shown(Exposures{exposure("", "c")}),
                                {"2024-01-01T20:00:00", "2024-01-02"}),
            (std::pair<std::string, std::string>{"2024-01-01", "2024-01-02"}));
}

// The first two records name the same file in different case one second apart and become one image
// with message_count 2. The third has its own path and stays separate, so three records give two
// images.
TEST(ExposuresForReport, MergesReportsOfOneImageWhosePathsDifferInCase) {
  const Report report = log_with("a.log", "2024-03-01T20:00:00",
                               Exposures{exposure("2024-03-01T21:00:00", "C:\\Img\\L_1.fits"),
                                            exposure("2024-03-01T21:00:01", "c:\\img\\l_1.FITS"),
                                            exposure("2024-03-01T21:05:00", "C:\\Img\\L_2.fits")});
  const std::vector<ExposureRecord> items = exposures_for_report(report);
  // A fatal assertion, because the lines below index items[0] and items[1].
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].message_count, 2);
  EXPECT_EQ(items[1].path, "C:\\Img\\L_2.fits");
  EXPECT_EQ(items[0].content, "") << "pages keep no message text";

  // The message note may appear once only: the merged image carries it, and the image with a
  // single message has none.
  for (const auto& [lang, word] : {std::pair{"de", "2 Meldungen"}, std::pair{"en", "2 messages"}}) {
    const std::string rows = exposure_rows(items, lang);
    EXPECT_EQ(count_of(rows, "<tr "), 2u) << lang;
    EXPECT_EQ(count_of(rows, word), 1u) << lang;
  }
}

TEST(ExposureRows, CarryTheFilterHooksAndShowTheFullTimestampOnHover) {
  // The four fraction digits show that the cell is cut to whole seconds while the title keeps the
  // timestamp as logged.
  ExposureRecord item = exposure("2024-03-01T21:00:00.1234", "C:\\Img\\L_1.fits", "120.50 sec");
  // Angle brackets in the filter name make the test fail if the cell is written without escaping.
  item.filter_name = "<Ha>";
  item.hfr = "1.9";
  item.stars = "812";
  const std::string row = exposure_rows(shown({item}), "de");
  EXPECT_EQ(count_of(row, "<tr "), 1u);
  // data-search-row and data-date are the hooks named in the test; the date is only the day part
  // of the timestamp.
  EXPECT_TRUE(contains(row, R"(<tr class="filter-row" data-search-row data-date="2024-03-01">)"));
  EXPECT_TRUE(contains(row, R"(<td class="nowrap" data-sort="2024-03-01">2024-03-01</td>)"));
  EXPECT_TRUE(contains(
      row,
      R"(<td data-sort="21:00:00"><span title="2024-03-01T21:00:00.1234">21:00:00</span></td>)"));
  EXPECT_TRUE(contains(row, "<td>LIGHT</td><td>120.5 sec</td><td>&lt;Ha&gt;</td>"));
  EXPECT_TRUE(contains(row, R"(<td class="num">6248</td><td class="num">4176</td>)"
                            R"(<td class="num">1.90</td><td class="num">812</td>)"));
  EXPECT_TRUE(contains(row, R"(<td class="path">C:\<wbr>Img\<wbr>L_1.fits</td>)"));
  EXPECT_FALSE(contains(row, "Meldungen"));
  EXPECT_FALSE(contains(row, "Saved image")) << "the message text is not shown";

  // Without exposures there is still one row, spanning 13 columns, so the table body is not empty.
  EXPECT_EQ(exposure_rows({}, "en"),
            "<tr><td colspan=\"13\">No error or warning category detected.</td></tr>\n");
}

// The exposures pages of `reports` in `lang`, written into `dir`: the text
// of each file, the first page first.
std::vector<std::string> exposures_pages(const ScopedTempDir& dir, std::span<const Report> reports,
                                         std::string_view lang, const SiteFigures& figures) {
  // The run files go into a folder of their own below dir, apart from the pages. They are removed
  // only after the pages are written, because the listing is still in use until then.
  const ExposureListing listing = exposure_listing(reports, dir / "runs");
  write_exposures_pages(dir.path(), lang, listing, figures);
  remove_exposure_runs(listing);
  std::vector<std::string> pages;
  // The names are generated from the page count rather than found by scanning the folder, so the
  // result follows page order and read_file looks for each page the listing promises.
  for (const std::string& href :
       exposure_page_hrefs("belichtungen.html", "--seite-", listing.pages.size())) {
    pages.push_back(read_file(dir / href));
  }
  return pages;
}

// The image paths of the exposure table of `page`, in order.
std::vector<std::string> shown_paths(std::string_view page) {
  // Works on German pages only, as the slice is anchored on the German column heading. Starting
  // there also skips the log summary table, whose cells use the same class="path".
  std::vector<std::string> paths;
  const std::string table = slice(page, "<th>Bildpfad</th>", "</table>");
  constexpr std::string_view kCell = R"(<td class="path">)";
  for (size_t at = table.find(kCell); at != std::string::npos; at = table.find(kCell, at + 1)) {
    const size_t from = at + kCell.size();
    std::string cell = table.substr(from, table.find("</td>", from) - from);
    // Text after a line break in the cell is not part of the path. Without a <br>, find returns
    // npos and substr keeps the whole cell.
    cell = cell.substr(0, cell.find("<br>"));
    // Takes out the break chances, five characters each, so that "C:\<wbr>Img" compares as
    // "C:\Img". HTML entities are not decoded, so the paths compared this way should need no
    // escaping.
    for (size_t wbr = cell.find("<wbr>"); wbr != std::string::npos; wbr = cell.find("<wbr>")) {
      cell.erase(wbr, 5);
    }
    paths.push_back(cell);
  }
  return paths;
}

// Rows are ordered by timestamp and then path, both descending. Three records share
// 2024-03-05T21:00:00: the two "same-b" come before "new-1" because their path is greater, and
// they stay two rows since merging works within one log. "new-0" has no timestamp and goes last,
// and "copy" is missing because its log is a duplicate.
TEST(ExposuresPage, PutsTheNewestImageFirstAndLeavesDuplicatesOut) {
  const std::vector<Report> reports = {
      log_with("old.log", "2024-03-01T20:00:00",
               Exposures{exposure("2024-03-01T21:00:00", "old-1"),
                            exposure("2024-03-01T23:00:00", "old-2"),
                            exposure("2024-03-05T21:00:00", "same-b")}),
      log_with("new.log", "2024-03-05T20:00:00",
               Exposures{exposure("2024-03-05T21:00:00", "new-1"), exposure("", "new-0"),
                            exposure("2024-03-05T21:00:00", "same-b")}),
      log_with("copy.log", "2024-03-09T20:00:00",
               Exposures{exposure("2024-03-09T21:00:00", "copy")}, true),
  };
  ScopedTempDir dir;
  const std::vector<std::string> pages =
      exposures_pages(dir, reports, "de", site_figures(reports, {}));
  ASSERT_EQ(pages.size(), 1u);
  // Equal (timestamp, path) pairs keep the newest-first order of their logs.
  EXPECT_EQ(shown_paths(pages[0]), (std::vector<std::string>{"same-b", "same-b", "new-1",
                                                             "old-2", "old-1", "new-0"}));
  EXPECT_EQ(testing::files_below(dir / "runs"),
            (std::vector<std::string>{std::string(RECORD_FILE_LIST)}))
      << "the run files are gone; their list stays for the spill folder's removal";
}

// Of the four logs two get a row: empty.log has no exposures and copy.log is a duplicate.
TEST(ExposureLogSummaryTable, ListsLogsWithExposuresNewestFirst) {
  Report old_log = log_with("NINA\\old.log", "2024-03-01T20:00:00",
                          Exposures{exposure("2024-03-01T21:00:00", "a"),
                                       exposure("2024-03-02T01:00:00", "b")});
  // The link has to be set before the vector is built, since the vector copies old_log.
  testing::link_to(old_log, "file:///C:/NINA/Logs/NINA/old.log");
  const std::vector<Report> reports = {
      old_log,
      log_with("NINA\\new.log", "2024-03-05T20:00:00",
               Exposures{exposure("", "c")}),
      log_with("NINA\\empty.log", "2024-03-07T20:00:00", Exposures{}),
      log_with("NINA\\copy.log", "2024-03-09T20:00:00",
               Exposures{exposure("2024-03-09T21:00:00", "d")}, true),
  };
  ScopedTempDir dir;
  const std::string table =
      exposure_log_summary_table(exposure_listing(reports, dir.path()).logs, "de");
  EXPECT_TRUE(contains(table, R"(<section class="exposure-log-summary"><h3>Angezeigte Logs</h3>)"));
  const std::vector<std::string> rows = body_rows(table);
  ASSERT_EQ(rows.size(), 2u);
  // Without exposure timestamps the log's own bounds give the days.
  EXPECT_TRUE(contains(rows[0], R"(data-date="2024-03-05")")) << rows[0];
  EXPECT_TRUE(contains(rows[0], R"(<td class="path">C:\NINA\Logs\NINA\new.log</td>)")) << rows[0];
  // Only old.log was given a link, so its path is an anchor, while new.log shows plain text in its
  // cell.
  EXPECT_TRUE(contains(rows[1],
                       R"(<a class="source-link" href="file:///C:/NINA/Logs/NINA/old.log">)"
                       R"(C:\NINA\Logs\NINA\old.log</a>)"))
      << rows[1];
  // The cells are the number of exposures, then the first and last exposure day. The second
  // exposure was taken after midnight, so the days differ.
  EXPECT_TRUE(contains(rows[1], R"(<td class="num" data-sort="2">2</td>)"
                                R"(<td class="nowrap" data-sort="2024-03-01">2024-03-01</td>)"
                                R"(<td class="nowrap" data-sort="2024-03-02">2024-03-02</td>)"))
      << rows[1];

  // The span holds only empty.log, which gives the empty row. The final true selects the heading
  // for a single log instead of "Angezeigte Logs".
  const std::string single = exposure_log_summary_table(
      exposure_listing(std::span(&reports[2], 1), dir.path()).logs, "en", true);
  EXPECT_TRUE(contains(single, "<h3>Log file</h3>"));
  EXPECT_TRUE(
      contains(single, "<tr><td colspan=\"4\">No error or warning category detected.</td></tr>"));
}

TEST(AppendExposureSection, ShowsTheLogsExposuresInLogOrderAfterItsSummaryAndHelp) {
  // The later exposure comes first in the log, so sorting by time in either the log or the tab
  // would swap the two names.
  const Report report = log_with("a.log", "2024-03-01T20:00:00",
                               Exposures{exposure("2024-03-01T23:00:00", "second-in-time"),
                                            exposure("2024-03-01T21:00:00", "first-in-time")});
  const LogExposures exposures = log_exposures_for(report, "a.html");
  EXPECT_EQ(exposures.hrefs, std::vector<std::string>{"a.html"});
  PageOutput out;
  append_exposure_section(out, report, exposures, "de");
  const std::string& section = out.text;
  // A marker in the middle of the chain that is not found gives npos, the largest size_t, so its
  // comparison with the next position fails.
  const size_t heading = section.find("<h2>Erfolgreiche Belichtungen</h2>");
  const size_t summary = section.find("<h3>Logdatei</h3>");
  const size_t help = section.find(R"(<p class="table-help exposure-help">Diese Tabelle listet)");
  const size_t note = section.find(R"(<section class="db-note"><h3>SQLite-Datenbank</h3>)");
  const size_t table = section.find("<th>Bildpfad</th>");
  // Position 0 means that nothing is written ahead of the heading.
  EXPECT_EQ(heading, 0u);
  EXPECT_LT(heading, summary);
  EXPECT_LT(summary, help);
  EXPECT_LT(help, note);
  EXPECT_LT(note, table);
  EXPECT_LT(section.find("second-in-time"), section.find("first-in-time"));
  EXPECT_TRUE(contains(section, "FITS-Vorschaubilder werden nicht"));
  EXPECT_FALSE(contains(section, "exposure-pages")) << "a short list has one page";
}

// The parameter is the page language. googletest puts the instantiation name in front, so these
// tests run as BothLanguages/ExposuresPage and do not clash with the plain TEST cases of the same
// suite name.
class ExposuresPage : public ::testing::TestWithParam<std::string_view> {};

TEST_P(ExposuresPage, FiltersOverTheExposureDaysWithoutTimelineOrActiveLink) {
  const std::string_view lang = GetParam();
  // L_1 appears in two spellings of one path, so three records give two rows and one message note.
  const std::vector<Report> reports = {
      log_with("old.log", "2024-03-01T20:00:00",
               Exposures{exposure("2024-03-01T21:00:00", "C:\\L_1.fits"),
                            exposure("2024-03-01T21:00:05", "c:\\l_1.fits")}),
      log_with("new.log", "2024-03-05T20:00:00",
               Exposures{exposure("2024-03-06T01:00:00", "C:\\L_2.fits")}),
  };
  ScopedTempDir dir;
  const std::vector<std::string> pages =
      exposures_pages(dir, reports, lang, site_figures(reports, {"C:\\NINA"}));
  ASSERT_EQ(pages.size(), 1u);
  const std::string& page = pages[0];
  const bool german = lang == "de";

  EXPECT_TRUE(contains(page, german ? "<title>Erfolgreiche Belichtungen</title>"
                                    : "<title>Successful exposures</title>"));
  EXPECT_FALSE(contains(page, R"(class="active")")) << "no navigation entry is active";
  // The opening quote is part of the search text, so the language link "../en/belichtungen.html"
  // does not match here.
  EXPECT_FALSE(contains(page, R"(href="belichtungen.html")")) << "no exposure tool";
  EXPECT_TRUE(contains(page, german ? R"(href="../en/belichtungen.html")"
                                    : R"(href="../de/belichtungen.html")"));
  // The filter runs to 2024-03-06, the day L_2 was taken, not to 2024-03-05 when its log starts.
  EXPECT_TRUE(contains(page, R"(id="filterFrom" type="date" value="2024-03-01" min="2024-03-01" )"
                             R"(max="2024-03-06")"));
  // Looks only inside <main>, so the same name in a script or style elsewhere on the page does not
  // count.
  EXPECT_FALSE(contains(slice(page, "<main>", "</main>"), "timelineTrack"));
  EXPECT_TRUE(contains(page, "const TIMELINE_EVENTS = [];")) << slice(page, "<script>", ";");
  EXPECT_TRUE(contains(page, R"(href="../log-ordner.txt")"));
  EXPECT_TRUE(contains(page, R"(id="localSearchInput")"));
  EXPECT_TRUE(contains(page, R"(<section class="db-note">)"));
  EXPECT_FALSE(contains(page, "exposure-pages")) << "a short list has one page";

  // The heading is searched without its closing tag, in the language of the page.
  const std::string table = slice(page, "<th>" + std::string(german ? "Bildpfad" : "Image path"),
                                  "</table>");
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(count_of(table, "<tr class=\"filter-row\""), 2u);
  EXPECT_LT(table.find("L_2.fits"), table.find("L_1.fits")) << "newest first";
  EXPECT_TRUE(contains(table, german ? "2 Meldungen" : "2 messages"));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ExposuresPage, ::testing::Values("de", "en"));

// The page and the tab open with the summaries stored on the reports: the
// page with those of every non-duplicate log merged, the tab with its own.
TEST(IntegrationOnExposureViews, ThePageMergesTheLogsSummariesAndTheTabShowsItsOwn) {
  // Takes the report by value, so the summary is stored on a copy that is then returned into the
  // vector.
  const auto with_summary = [](Report report) {
    report.integration = integration_of_exposures(compact_exposures(report.exposures));
    return report;
  };
  const std::vector<Report> reports = {
      with_summary(log_with("a.log", "2024-03-01T20:00:00",
                            Exposures{exposure("2024-03-01T21:00:00", "C:\\1.fits"),
                                         exposure("2024-03-01T21:05:00", "C:\\2.fits")})),
      with_summary(log_with("b.log", "2024-03-01T20:00:00",
                            Exposures{exposure("2024-03-01T23:00:00", "C:\\3.fits", "60s")})),
      with_summary(log_with("copy.log", "2024-03-01T20:00:00",
                            Exposures{exposure("2024-03-01T21:00:00", "C:\\1.fits")}, true)),
  };
  ScopedTempDir dir;
  const std::vector<std::string> pages =
      exposures_pages(dir, reports, "en", site_figures(reports, {}));
  ASSERT_EQ(pages.size(), 1u);
  const std::string main = slice(pages[0], "<main>", "</main>");
  EXPECT_LT(main.find("<section class=\"integration\">"), main.find("id=\"localSearchInput\""));
  // Two exposures of 300 s and one of 60 s make 660 s, shown as 0:11:00 over three images.
  // Counting the duplicate's 300 s as well would give 0:16:00 and four.
  EXPECT_NE(main.find("<td>Ha</td><td class=\"num\">3</td><td class=\"num\">0:11:00</td>"),
            std::string::npos)
      << "a.log and b.log, without the duplicate";

  PageOutput out;
  // Uses b.log alone: one exposure of 60 s, so 0:01:00, which tells its own summary apart from the
  // merged one.
  append_exposure_section(out, reports[1], log_exposures_for(reports[1], "b.html"), "de");
  const std::string& tab = out.text;
  EXPECT_LT(tab.find("<h2>"), tab.find("<h3>Integrationszeit</h3>"));
  EXPECT_LT(tab.find("<h3>Integrationszeit</h3>"), tab.find("<h3>Logdatei</h3>"));
  EXPECT_NE(tab.find("<td>Ha</td><td class=\"num\">1</td><td class=\"num\">0:01:00</td>"),
            std::string::npos);
}

TEST(ExposuresPage, UsesTheSiteDatesWhenNoExposureHasATimestamp) {
  // The log has no exposures at all, yet one page has to be written, or .at(0) would throw.
  const std::vector<Report> reports = {log_with("a.log", "2024-02-01T20:00:00", Exposures{})};
  SiteFigures figures = site_figures(reports, {});
  // Set by hand so that the first date differs from the log's own day and can only have come from
  // the figures.
  figures.min_date = "2024-01-15";
  figures.max_date = "2024-02-01";
  ScopedTempDir dir;
  const std::string page = exposures_pages(dir, reports, "de", figures).at(0);
  EXPECT_TRUE(contains(page, R"(value="2024-01-15" min="2024-01-15" max="2024-02-01")"));
  EXPECT_EQ(count_of(page, "Keine Fehler- oder Warnkategorie erkannt."), 2u)
      << "the summary and the exposure table each show their empty row";
}

// `count` exposures of one log, `per_day` a day, from 2024-01-01 on.
Exposures many_exposures(size_t count, size_t per_day, std::string_view prefix) {
  Exposures list;
  for (size_t i = 0; i < count; ++i) {
    // Integer division puts per_day consecutive records on one day; per_day must not be 0.
    const size_t day = i / per_day;
    // Months are counted as 28 days so that each date exists: day 27 is 2024-01-28 and day 28 is
    // 2024-02-01. This holds for up to 336 days. The minute follows the position within the day
    // but the second follows i, so timestamps need not rise with i. The six-digit number in the
    // path keeps paths unique below one prefix, so no two records merge.
    list.push_back(exposure(fmt::format("2024-{:02}-{:02}T21:{:02}:{:02}.{:04}", 1 + day / 28,
                                        1 + day % 28, (i % per_day) / 60 % 60, i % 60, i % per_day),
                            fmt::format("C:\\{}\\{:06}.fits", prefix, i)));
  }
  return list;
}

// The first and last day shown in a page's date filter.
std::pair<std::string, std::string> filter_days(const std::string& page) {
  // Finds the input by its id, then skips the seven characters of value=" and takes the ten of a
  // date such as 2024-01-23. A missing input gives an empty string, which no expected date equals.
  auto value_of = [&page](std::string_view input) {
    const size_t at = page.find(fmt::format(R"(id="{}" type="date" value=")", input));
    return at == std::string::npos ? std::string() : page.substr(page.find("value=", at) + 7, 10);
  };
  return {value_of("filterFrom"), value_of("filterTo")};
}

TEST(ExposuresPage, ALongListGoesOnFurtherPagesThatTogetherShowEveryImage) {
  // 2.35 pages' worth of images over 23 days, a tenth of a page a day.
  constexpr size_t kLimit = EXPOSURE_PAGE_ROW_LIMIT;
  // With a limit of 1000, for example, the total is 2350. a.log gets 2300 at 100 a day, which is
  // 23 days, and b.log gets 50 at 25 a day, which falls on the first two of those days. The rows
  // of both logs therefore have to be interleaved.
  const size_t total = 2 * kLimit + kLimit * 35 / 100;
  const std::vector<Report> reports = {
      log_with("a.log", "2024-01-01T20:00:00",
               many_exposures(total - kLimit / 20, kLimit / 10, "a")),
      log_with("b.log", "2024-01-02T20:00:00", many_exposures(kLimit / 20, kLimit / 40, "b")),
  };
  ScopedTempDir dir;
  const std::vector<std::string> pages =
      exposures_pages(dir, reports, "de", site_figures(reports, {}));
  ASSERT_EQ(pages.size(), 3u);
  std::vector<std::string> all;
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string& page = pages[i];
    const std::vector<std::string> paths = shown_paths(page);
    EXPECT_LE(paths.size(), kLimit) << i;
    // The last page takes what is left and may be short; the pages before it must be at least half
    // full.
    if (i + 1 < pages.size()) {
      EXPECT_GE(paths.size(), kLimit / 2) << i;
    }
    all.insert(all.end(), paths.begin(), paths.end());
    // Every page lists every page with its days and rows, marking itself.
    const std::string list = slice(page, R"(<section class="panel exposure-pages">)", "</section>");
    // The count includes the link to the page itself, which is the one marked with aria-current.
    EXPECT_EQ(count_of(list, "<a href="), 3u) << i;
    EXPECT_TRUE(contains(list, fmt::format(R"(class="section-all" aria-current="page">Seite {})",
                                           i + 1)))
        << i;
    EXPECT_TRUE(contains(list, fmt::format("({} Belichtungen)", paths.size()))) << i;
    EXPECT_TRUE(contains(page, R"(id="localSearchInput")")) << i;
    EXPECT_TRUE(contains(page, R"(<table class="sortable exposure-table">)")) << i;
    // Rows come in groups that the browser lays out only while on screen.
    const std::string table = slice(page, R"(<table class="sortable exposure-table">)", "</table>");
    // Division rounded up: with groups of 50, 101 rows need (101 + 49) / 50 = 3 groups, the last
    // one partly filled.
    EXPECT_EQ(count_of(table, R"(<tbody class="row-group">)"),
              (paths.size() + EXPOSURE_ROW_GROUP_ROWS - 1) / EXPOSURE_ROW_GROUP_ROWS)
        << i;
    EXPECT_EQ(count_of(table, "<tbody"), count_of(table, "</tbody>")) << i;
  }
  // The pages hold every image once, newest first, as one page would.
  std::vector<std::pair<std::string, std::string>> expected;
  // b.log starts later, so it comes first; on a tie the stable sort would keep that
  // newest-log-first order, as the pages do.
  for (const Report& report : {reports[1], reports[0]}) {
    for (const ExposureRecord& item : report.exposures.held) {
      expected.emplace_back(item.timestamp, item.path);
    }
  }
  // Pairs compare by timestamp and then by path, so "greater first" is the order the pages use.
  // The comparison has to stay strict, as std::stable_sort requires.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a > b; });
  // Checked before the loop, which indexes both lists up to total.
  ASSERT_EQ(all.size(), total);
  for (size_t i = 0; i < total; ++i) {
    // Stops at the first wrong row; a shift by one would otherwise report a failure for nearly
    // each row after it.
    ASSERT_EQ(all[i], expected[i].second) << "row " << i;
  }

  // The first page keeps the summary and the help, and its date filter spans
  // every exposure day; the further pages filter over their own days.
  EXPECT_TRUE(contains(pages[0], "<h3>Angezeigte Logs</h3>"));
  EXPECT_TRUE(contains(pages[0], R"(<section class="db-note">)"));
  EXPECT_EQ(filter_days(pages[0]), (std::pair<std::string, std::string>{"2024-01-01", "2024-01-23"}));
  EXPECT_FALSE(contains(pages[1], "<h3>Angezeigte Logs</h3>"));
  const auto [first, last] = filter_days(pages[1]);
  // ISO dates order as text just as they do in time, so plain string comparison is enough.
  EXPECT_LT(first, last);
  // Pages run from newest to oldest, so the second one must end before it reaches the oldest day.
  EXPECT_GT(first, "2024-01-01");
  EXPECT_TRUE(contains(pages[1], "<title>Erfolgreiche Belichtungen - Seite 2</title>"));
  EXPECT_TRUE(contains(pages[1], R"(href="../en/belichtungen--seite-002.html")"));
  EXPECT_TRUE(contains(pages[1], R"(<a href="belichtungen.html">Seite 1: 2024-)"));
}

TEST(LogExposurePages, ALongLogShowsItsFirstPageInTheTabAndWritesTheRestBeside) {
  // A quarter more than one page at a tenth of a page a day makes 12.5 days. In log order the
  // first page holds the ten days up to 2024-01-10 and the second goes from 2024-01-11 to
  // 2024-01-13.
  const Report report = log_with("NINA\\big.log", "2024-01-01T20:00:00",
                               many_exposures(EXPOSURE_PAGE_ROW_LIMIT * 5 / 4,
                                              EXPOSURE_PAGE_ROW_LIMIT / 10, "big"));
  const DetailLog log = detail_log_for(report, "big.html");
  // The first page is the log's detail page itself, so numbered names begin at 002.
  ASSERT_EQ(log.exposures.hrefs,
            (std::vector<std::string>{"big.html", "big--belichtungen-002.html"}));
  ScopedTempDir dir;
  const std::filesystem::path logs = dir / "de" / "logs";
  // The folder is made up front, so the test does not depend on write_log_pages creating it.
  std::filesystem::create_directories(logs);
  // A named object, because the span passed below only points to it and needs it alive during the
  // call.
  constexpr std::string_view kGerman = "de";
  write_log_pages(dir.path(), std::span(&kGerman, 1), log, {}, "big.html");

  const std::string detail = read_file(logs / "big.html");
  // The panel contains sections of its own, so a single closing tag would end the slice too early;
  // two in a row mark the end of the panel.
  const std::string tab = slice(detail, R"(data-panel="exposures")", "</section>\n</section>");
  const std::vector<std::string> first = shown_paths(tab);
  ASSERT_EQ(first.size(), log.exposures.pages[0].count);
  EXPECT_EQ(first.front(), log.exposures.items.front().path) << "log order";
  EXPECT_TRUE(contains(tab, R"(<a href="big--belichtungen-002.html">Seite 2: 2024-01-11 - )"));

  const std::string further = read_file(logs / "big--belichtungen-002.html");
  const std::vector<std::string> rest = shown_paths(further);
  // Together with the first and last path checked below, this shows that the second page begins
  // where the tab stops, with nothing left out or repeated at the seam.
  ASSERT_EQ(first.size() + rest.size(), log.exposures.items.size());
  EXPECT_EQ(rest.front(), log.exposures.items[first.size()].path);
  EXPECT_EQ(rest.back(), log.exposures.items.back().path);
  EXPECT_TRUE(contains(further, "<title>big.log - Erfolgreiche Belichtungen - Seite 2</title>"));
  EXPECT_TRUE(contains(further, R"(<a href="big.html">Seite 1: 2024-01-01 - 2024-01-10)"));
  EXPECT_TRUE(contains(further, R"(href="../../en/logs/big--belichtungen-002.html")"));
  // Log pages lie one folder below the site's exposure page, hence the "../".
  EXPECT_TRUE(contains(further, R"(href="../belichtungen.html")")) << "the exposure tool";
  EXPECT_TRUE(contains(further, R"(id="localSearchInput")"));
  // The further page filters over its own days only, not over the whole log from 2024-01-01.
  EXPECT_EQ(filter_days(further), (std::pair<std::string, std::string>{"2024-01-11", "2024-01-13"}));
  EXPECT_FALSE(contains(slice(further, "<main>", "</main>"), "timelineTrack"));
}

}  // namespace
}  // namespace kessalo
