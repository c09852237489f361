#include "site/exposure_pages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "site/exposure_display.h"
#include "site/page_output.h"
#include "site/site_figures.h"
#include "site_fixture.h"

namespace kessalo {
namespace {

using testing::body_rows;
using testing::count_of;
using testing::LogSpec;
using testing::make_report;
using testing::slice;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

Json exposure(std::string timestamp, std::string path, std::string value = "300.00s") {
  return Json{{"line_number", 10}, {"timestamp", std::move(timestamp)}, {"path", std::move(path)},
              {"content", "Saved image"}, {"exposure", std::move(value)}, {"filter", "Ha"},
              {"gain", "100"}, {"offset", "10"}, {"bin", "1x1"}, {"width", "6248"},
              {"height", "4176"}, {"frame_type", "LIGHT"}, {"message_count", 1},
              {"metadata_source", "log"}};
}

Json log_with(std::string relpath, std::string first_timestamp, Json exposures,
              bool duplicate = false) {
  Json report = make_report({.relpath = std::move(relpath),
                             .first_timestamp = std::move(first_timestamp),
                             .duplicate = duplicate});
  report["successful_exposures"] = std::move(exposures);
  return report;
}

TEST(FormatExposureValue, NormalisesTheLeadingNumberExactly) {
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
      // Beyond the exponent range the text stays; far below it the value is 0.
      {"1e1000000", "1e1000000"},
      {"5e-1000027", "0"},
      // A rest that spans lines is no unit.
      {"300s\nfoo", "300s\nfoo"},
      // Doubly encoded text is repaired first ("Âµs" -> "µs").
      {"300\xC3\x82\xC2\xB5s", "300\xC2\xB5s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_exposure_value(c.value), c.shown) << "value: " << c.value;
  }
}

TEST(PathBreakHtml, AddsABreakChanceAfterEveryBackslashOfTheEscapedPath) {
  EXPECT_EQ(path_break_html("C:\\Astro\\M<31> & co\\light.fits"),
            "C:\\<wbr>Astro\\<wbr>M&lt;31&gt; &amp; co\\<wbr>light.fits");
  EXPECT_EQ(path_break_html("/plain/path"), "/plain/path");
}

TEST(ExposureDateRange, SpansTheExposureDaysOrFallsBackToTheGivenBounds) {
  const Json items = Json::array({exposure("2024-03-02T01:00:00", "a"),
                                  exposure("2024-03-01T22:00:00", "b"), exposure("", "c")});
  EXPECT_EQ(exposure_date_range(items, {"x", "y"}),
            (std::pair<std::string, std::string>{"2024-03-01", "2024-03-02"}));
  const Json one_day = Json::array({exposure("2024-03-01T22:00:00", "a")});
  EXPECT_EQ(exposure_date_range(one_day, {"x", "y"}),
            (std::pair<std::string, std::string>{"2024-03-01", "2024-03-01"}));
  EXPECT_EQ(exposure_date_range(Json::array({exposure("", "c")}),
                                {"2024-01-01T20:00:00", "2024-01-02"}),
            (std::pair<std::string, std::string>{"2024-01-01", "2024-01-02"}));
}

TEST(ExposuresForReport, MergesReportsOfOneImageWhosePathsDifferInCase) {
  const Json report = log_with("a.log", "2024-03-01T20:00:00",
                               Json::array({exposure("2024-03-01T21:00:00", "C:\\Img\\L_1.fits"),
                                            exposure("2024-03-01T21:00:01", "c:\\img\\l_1.FITS"),
                                            exposure("2024-03-01T21:05:00", "C:\\Img\\L_2.fits")}));
  const Json items = exposures_for_report(report);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(int_of(items[0], "message_count"), 2);
  EXPECT_EQ(text_of(items[1], "path"), "C:\\Img\\L_2.fits");

  for (const auto& [lang, word] : {std::pair{"de", "2 Meldungen"}, std::pair{"en", "2 messages"}}) {
    const std::string rows = exposure_rows(items, lang);
    EXPECT_EQ(count_of(rows, "<tr "), 2u) << lang;
    EXPECT_EQ(count_of(rows, word), 1u) << lang;
  }
}

TEST(ExposureRows, CarryTheFilterHooksAndShowTheFullTimestampOnHover) {
  Json item = exposure("2024-03-01T21:00:00.1234", "C:\\Img\\L_1.fits", "120.50 sec");
  item["filter"] = "<Ha>";
  const std::string row = exposure_rows(Json::array({item, "not a mapping"}), "de");
  EXPECT_EQ(count_of(row, "<tr "), 1u);
  EXPECT_TRUE(contains(row, R"(<tr class="filter-row" data-search-row data-date="2024-03-01">)"));
  EXPECT_TRUE(contains(row, R"(<td class="nowrap" data-sort="2024-03-01">2024-03-01</td>)"));
  EXPECT_TRUE(contains(
      row,
      R"(<td data-sort="21:00:00"><span title="2024-03-01T21:00:00.1234">21:00:00</span></td>)"));
  EXPECT_TRUE(contains(row, "<td>LIGHT</td><td>120.5 sec</td><td>&lt;Ha&gt;</td>"));
  EXPECT_TRUE(contains(row, R"(<td class="num">6248</td><td class="num">4176</td>)"));
  EXPECT_TRUE(contains(row, R"(<td class="path">C:\<wbr>Img\<wbr>L_1.fits</td>)"));
  EXPECT_FALSE(contains(row, "Meldungen"));
  EXPECT_FALSE(contains(row, "Saved image")) << "the message text is not shown";

  EXPECT_EQ(exposure_rows(Json::array(), "en"),
            "<tr><td colspan=\"11\">No error or warning category detected.</td></tr>\n");
}

TEST(AllExposures, PutsTheNewestImageFirstAndLeavesDuplicatesOut) {
  const std::vector<Json> reports = {
      log_with("old.log", "2024-03-01T20:00:00",
               Json::array({exposure("2024-03-01T21:00:00", "old-1"),
                            exposure("2024-03-01T23:00:00", "old-2")})),
      log_with("new.log", "2024-03-05T20:00:00",
               Json::array({exposure("2024-03-05T21:00:00", "new-1"), exposure("", "new-0")})),
      log_with("copy.log", "2024-03-09T20:00:00",
               Json::array({exposure("2024-03-09T21:00:00", "copy")}), true),
  };
  std::vector<std::string> paths;
  for (const Json& item : exposure_listing(reports).items) paths.push_back(text_of(item, "path"));
  EXPECT_EQ(paths, (std::vector<std::string>{"new-1", "old-2", "old-1", "new-0"}));
}

TEST(ExposureLogSummaryTable, ListsLogsWithExposuresNewestFirst) {
  Json old_log = log_with("NINA\\old.log", "2024-03-01T20:00:00",
                          Json::array({exposure("2024-03-01T21:00:00", "a"),
                                       exposure("2024-03-02T01:00:00", "b")}));
  old_log["source_log_href"] = "file:///C:/NINA/Logs/NINA/old.log";
  const std::vector<Json> reports = {
      old_log,
      log_with("NINA\\new.log", "2024-03-05T20:00:00",
               Json::array({exposure("", "c")})),
      log_with("NINA\\empty.log", "2024-03-07T20:00:00", Json::array()),
      log_with("NINA\\copy.log", "2024-03-09T20:00:00",
               Json::array({exposure("2024-03-09T21:00:00", "d")}), true),
  };
  const std::string table = exposure_log_summary_table(exposure_listing(reports).logs, "de");
  EXPECT_TRUE(contains(table, R"(<section class="exposure-log-summary"><h3>Angezeigte Logs</h3>)"));
  const std::vector<std::string> rows = body_rows(table);
  ASSERT_EQ(rows.size(), 2u);
  // Without exposure timestamps the log's own bounds give the days.
  EXPECT_TRUE(contains(rows[0], R"(data-date="2024-03-05")")) << rows[0];
  EXPECT_TRUE(contains(rows[0], R"(<td class="path">C:\NINA\Logs\NINA\new.log</td>)")) << rows[0];
  EXPECT_TRUE(contains(rows[1],
                       R"(<a class="source-link" href="file:///C:/NINA/Logs/NINA/old.log">)"
                       R"(C:\NINA\Logs\NINA\old.log</a>)"))
      << rows[1];
  EXPECT_TRUE(contains(rows[1], R"(<td class="num" data-sort="2">2</td>)"
                                R"(<td class="nowrap" data-sort="2024-03-01">2024-03-01</td>)"
                                R"(<td class="nowrap" data-sort="2024-03-02">2024-03-02</td>)"))
      << rows[1];

  const std::string single =
      exposure_log_summary_table(exposure_listing(std::span(&reports[2], 1)).logs, "en", true);
  EXPECT_TRUE(contains(single, "<h3>Log file</h3>"));
  EXPECT_TRUE(
      contains(single, "<tr><td colspan=\"4\">No error or warning category detected.</td></tr>"));
}

TEST(RenderExposureSection, ShowsTheLogsExposuresInLogOrderAfterItsSummaryAndHelp) {
  const Json report = log_with("a.log", "2024-03-01T20:00:00",
                               Json::array({exposure("2024-03-01T23:00:00", "second-in-time"),
                                            exposure("2024-03-01T21:00:00", "first-in-time")}));
  const std::string section = render_exposure_section(report, exposures_for_report(report), "de");
  const size_t heading = section.find("<h2>Erfolgreiche Belichtungen</h2>");
  const size_t summary = section.find("<h3>Logdatei</h3>");
  const size_t help = section.find(R"(<p class="table-help exposure-help">Diese Tabelle listet)");
  const size_t note = section.find(R"(<section class="db-note"><h3>SQLite-Datenbank</h3>)");
  const size_t table = section.find("<th>Bildpfad</th>");
  EXPECT_EQ(heading, 0u);
  EXPECT_LT(heading, summary);
  EXPECT_LT(summary, help);
  EXPECT_LT(help, note);
  EXPECT_LT(note, table);
  EXPECT_LT(section.find("second-in-time"), section.find("first-in-time"));
  EXPECT_TRUE(contains(section, "FITS-Vorschaubilder werden nicht"));
}

class ExposuresPage : public ::testing::TestWithParam<std::string_view> {};

TEST_P(ExposuresPage, FiltersOverTheExposureDaysWithoutTimelineOrActiveLink) {
  const std::string_view lang = GetParam();
  const std::vector<Json> reports = {
      log_with("old.log", "2024-03-01T20:00:00",
               Json::array({exposure("2024-03-01T21:00:00", "C:\\L_1.fits"),
                            exposure("2024-03-01T21:00:05", "c:\\l_1.fits")})),
      log_with("new.log", "2024-03-05T20:00:00",
               Json::array({exposure("2024-03-06T01:00:00", "C:\\L_2.fits")})),
  };
  const SiteFigures figures = site_figures(reports, {"C:\\NINA"});
  const std::string page =
      page_text([&](PageOutput& out) { render_exposures_page(out, lang, exposure_listing(reports), figures); });
  const bool german = lang == "de";

  EXPECT_TRUE(contains(page, german ? "<title>Erfolgreiche Belichtungen</title>"
                                    : "<title>Successful exposures</title>"));
  EXPECT_FALSE(contains(page, R"(class="active")")) << "no navigation entry is active";
  EXPECT_FALSE(contains(page, R"(href="belichtungen.html")")) << "no exposure tool";
  EXPECT_TRUE(contains(page, german ? R"(href="../en/belichtungen.html")"
                                    : R"(href="../de/belichtungen.html")"));
  EXPECT_TRUE(contains(page, R"(id="filterFrom" type="date" value="2024-03-01" min="2024-03-01" )"
                             R"(max="2024-03-06")"));
  EXPECT_FALSE(contains(slice(page, "<main>", "</main>"), "timelineTrack"));
  EXPECT_TRUE(contains(page, "const TIMELINE_EVENTS = [];")) << slice(page, "<script>", ";");
  EXPECT_TRUE(contains(page, R"(href="../log-ordner.txt")"));
  EXPECT_TRUE(contains(page, R"(id="localSearchInput")"));
  EXPECT_TRUE(contains(page, R"(<section class="db-note">)"));

  const std::string table = slice(page, "<th>" + std::string(german ? "Bildpfad" : "Image path"),
                                  "</table>");
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(count_of(table, "<tr class=\"filter-row\""), 2u);
  EXPECT_LT(table.find("L_2.fits"), table.find("L_1.fits")) << "newest first";
  EXPECT_TRUE(contains(table, german ? "2 Meldungen" : "2 messages"));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ExposuresPage, ::testing::Values("de", "en"));

TEST(ExposuresPage, UsesTheSiteDatesWhenNoExposureHasATimestamp) {
  const std::vector<Json> reports = {log_with("a.log", "2024-02-01T20:00:00", Json::array())};
  SiteFigures figures = site_figures(reports, {});
  figures.min_date = "2024-01-15";
  figures.max_date = "2024-02-01";
  const std::string page =
      page_text([&](PageOutput& out) { render_exposures_page(out, "de", exposure_listing(reports), figures); });
  EXPECT_TRUE(contains(page, R"(value="2024-01-15" min="2024-01-15" max="2024-02-01")"));
  EXPECT_EQ(count_of(page, "Keine Fehler- oder Warnkategorie erkannt."), 2u)
      << "the summary and the exposure table each show their empty row";
}

}  // namespace
}  // namespace kessalo
