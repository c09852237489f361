/*
 * Fills integration summaries with single exposures, renders them as HTML and compares the pieces
 * of that text. One shared summary of two nights goes through the table and chart tests, each run
 * in German and in English. The helpers cut a table or figure out of the section first, so a match
 * elsewhere on the page can't satisfy a check. The remaining tests cover the time format,
 * summaries with nothing to show or chart, and more nights than the chart takes.
 */
#include "site/integration_section.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/calendar_day.h"
#include "site_fixture.h"

namespace kessalo {
namespace {

using testing::count_of;
using testing::slice;

// Half a second rounds up: 499,999 microseconds show as 0:00:00 and 500,000 as 0:00:01. Hours run
// past a day, since 97,385 seconds are 27 hours, 3 minutes and 5 seconds. A negative time shows as
// zero.
TEST(FormatHms, RoundsToWholeSecondsAndNeverWrapsHours) {
  const struct {
    int64_t microseconds;
    std::string_view shown;
  } cases[] = {
      {0, "0:00:00"},           {499'999, "0:00:00"},        {500'000, "0:00:01"},
      {3'600'000'000, "1:00:00"}, {97'385'000'000, "27:03:05"}, {-5'000'000, "0:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_hms(c.microseconds), c.shown) << c.microseconds;
}

// Lights in the night of the 1st (one after midnight) and of the 4th, darks
// in the small hours of the 2nd (still the night of the 1st), nothing on the
// nights between; two targets, one of them with markup in its name.
IntegrationSummary two_nights() {
  IntegrationSummary summary;
  add_exposure(summary, "2024-03-01T21:00:00", "M 31", "LIGHT", "Ha", "300s");
  add_exposure(summary, "2024-03-01T21:10:00", "M 31", "LIGHT", "Ha", "300s");
  // Target and filter both hold angle brackets, so every table and the chart must escape them.
  add_exposure(summary, "2024-03-01T22:00:00", "<i>M 33</i>", "LIGHT", "<Cls>", "120s");
  add_exposure(summary, "2024-03-02T01:00:00", "", "DARK", "", "300s");
  add_exposure(summary, "2024-03-02T02:00:00", "M 31", "LIGHT", "Ha", "300s");
  add_exposure(summary, "2024-03-04T21:00:00", "", "FLAT", "OIII", "2s");
  add_exposure(summary, "2024-03-04T22:00:00", "<i>M 33</i>", "LIGHT", "OIII", "600s");
  // "auto" is no duration: the image counts but adds no time. With the bias frame's "n/a" it makes
  // the two images the section reports as counted without time.
  add_exposure(summary, "2024-03-04T22:20:00", "<i>M 33</i>", "LIGHT", "OIII", "auto");
  // Without a timestamp there is no night to put the image in, so it ends up in the row without a
  // date, below the dated ones.
  add_exposure(summary, "", "", "BIAS", "", "n/a");
  return summary;
}

// Returns what stands between each plain "<tr>" and the next "</tr>", cell markup included. A row
// tag with attributes isn't found, and a row without its end tag would run to the end of the text.
std::vector<std::string> rows_of(std::string_view table) {
  std::vector<std::string> rows;
  for (size_t at = table.find("<tr>"); at != std::string_view::npos;
       at = table.find("<tr>", at + 1)) {
    // The 4 is the length of "<tr>", skipped at the start and taken off the length again.
    rows.emplace_back(table.substr(at + 4, table.find("</tr>", at) - at - 4));
  }
  return rows;
}

// The parameter is the page language, "de" or "en", and is handed to the renderer as it is.
class IntegrationSection : public ::testing::TestWithParam<std::string_view> {};

TEST_P(IntegrationSection, TabulatesNightsNewestFirstWithLightsFirstTotalsAndTargets) {
  const bool german = GetParam() == "de";
  const std::string section = integration_section(two_nights(), GetParam());
  EXPECT_TRUE(section.starts_with(german ? R"(<section class="integration"><h3>Integrationszeit)"
                                         : R"(<section class="integration"><h3>Integration time)"));
  // Takes the first row group only. Six rows fit into one group, so this is the whole table body.
  const std::string nights =
      slice(slice(section, "<table class=\"integration-table\">", "</table>"),
            "<tbody class=\"row-group\">", "</tbody>");
  // Images are summed per night, frame type and filter. Ha has three lights of 300 s, one of them
  // at 02:00 on the 2nd, which gives 0:15:00 on the night of the 1st. OIII has 600 s plus the
  // unreadable "auto", so two images and 0:10:00. The escaped filter comes before Ha because "<"
  // sorts before letters.
  EXPECT_EQ(rows_of(nights),
            (std::vector<std::string>{
                "<td class=\"nowrap\">2024-03-04</td><td>LIGHT</td><td>OIII</td><td class=\"num\">2"
                "</td><td class=\"num\">0:10:00</td>",
                "<td class=\"nowrap\">2024-03-04</td><td>FLAT</td><td>OIII</td><td class=\"num\">1"
                "</td><td class=\"num\">0:00:02</td>",
                "<td class=\"nowrap\">2024-03-01</td><td>LIGHT</td><td>&lt;Cls&gt;</td><td "
                "class=\"num\">1</td><td class=\"num\">0:02:00</td>",
                "<td class=\"nowrap\">2024-03-01</td><td>LIGHT</td><td>Ha</td><td class=\"num\">3"
                "</td><td class=\"num\">0:15:00</td>",
                "<td class=\"nowrap\">2024-03-01</td><td>DARK</td><td></td><td class=\"num\">1</td>"
                "<td class=\"num\">0:05:00</td>",
                std::string(german ? "<td class=\"nowrap\">ohne Datum</td>"
                                   : "<td class=\"nowrap\">no date</td>") +
                    "<td>BIAS</td><td></td><td class=\"num\">1</td><td class=\"num\">0:00:00</td>",
            }));
  const std::string totals = slice(section, "<tfoot>", "</tfoot>");
  // One total per pair of frame type and filter over all nights: lights with three filters, the
  // flat, the dark and the bias.
  EXPECT_EQ(count_of(totals, german ? "<th>Summe</th>" : "<th>Total</th>"), 6u);
  EXPECT_LT(totals.find("<td>LIGHT</td><td>&lt;Cls&gt;</td>"), totals.find("<td>FLAT</td>"));
  EXPECT_NE(totals.find("<td>LIGHT</td><td>OIII</td><td class=\"num\">2</td>"), std::string::npos);

  // M 33 comes before M 31 because its name starts with "<". The flat, dark and bias frames have
  // no target and must not add rows here.
  const std::string targets = slice(section, "<table class=\"integration-targets\">", "</table>");
  EXPECT_EQ(rows_of(slice(targets, "<tbody>", "</tbody>")),
            (std::vector<std::string>{
                "<td>&lt;i&gt;M 33&lt;/i&gt;</td><td>LIGHT</td><td>&lt;Cls&gt;</td><td "
                "class=\"num\">1</td><td class=\"num\">0:02:00</td>",
                "<td>&lt;i&gt;M 33&lt;/i&gt;</td><td>LIGHT</td><td>OIII</td><td class=\"num\">2"
                "</td><td class=\"num\">0:10:00</td>",
                "<td>M 31</td><td>LIGHT</td><td>Ha</td><td class=\"num\">3</td><td "
                "class=\"num\">0:15:00</td>",
            }))
      << "light frames only, targets by name";
  EXPECT_NE(section.find(german ? "(gezählt, aber ohne Zeit): 2</p>"
                                : "(counted, but without time): 2</p>"),
            std::string::npos);
  EXPECT_NE(section.find(german ? "der Datumsfilter ändert sie nicht"
                                : "the date filter does not change them"),
            std::string::npos);
  // Neither the date filter nor the table search may hide parts of it.
  EXPECT_EQ(section.find("filter-row"), std::string::npos);
  EXPECT_EQ(section.find("data-search-row"), std::string::npos);
}

TEST_P(IntegrationSection, ChartsOneBarPerNightWithLightsAndALegend) {
  const bool german = GetParam() == "de";
  const std::string chart = slice(integration_section(two_nights(), GetParam()),
                                  "<figure class=\"integration-chart\">", "</figure>");
  ASSERT_FALSE(chart.empty());
  EXPECT_EQ(count_of(chart, "<g class=\"integration-night\""), 2u) << "no slots between nights";
  EXPECT_LT(chart.find("data-night=\"2024-03-01\""), chart.find("data-night=\"2024-03-04\""));
  // The night of the 1st has lights in Ha and in the filter with markup, hence two segments. The
  // dark of that night draws none.
  EXPECT_EQ(count_of(slice(chart, "data-night=\"2024-03-01\"", "</g>"), "<rect"), 2u)
      << "one segment per filter, the light after midnight in the same bar";
  // The label of a segment gives night, filter, summed time and, in brackets, the number of
  // images.
  EXPECT_NE(chart.find("2024-03-01 Ha: 0:15:00 (3)"), std::string::npos);
  EXPECT_NE(chart.find("2024-03-04 OIII: 0:10:00 (2)"), std::string::npos);
  EXPECT_NE(chart.find(german ? "aria-label=\"Light-Frames je Nacht und Filter\""
                              : "aria-label=\"Light frames per night and filter\""),
            std::string::npos);
  const std::string legend = slice(chart, "<ul class=\"integration-legend\">", "</ul>");
  EXPECT_LT(legend.find("&lt;Cls&gt;"), legend.find("Ha"));
  EXPECT_LT(legend.find("Ha"), legend.find("OIII"));
  // The dark and bias frames have an empty filter, which would show up here as a fourth entry.
  EXPECT_EQ(count_of(legend, "<li>"), 3u) << "lights' filters only";
}

// Runs both parameterised tests once per language, so a text or order that is right in only one of
// them fails.
INSTANTIATE_TEST_SUITE_P(BothLanguages, IntegrationSection, ::testing::Values("de", "en"));

// The limits of the section: an empty summary gives an empty string, and lights without any
// readable time give tables but no chart.
TEST(IntegrationSectionEdges, NoImagesNoLightTimeAndMoreNightsThanTheChartHolds) {
  EXPECT_EQ(integration_section({}, "en"), "");
  IntegrationSummary calibration;
  add_exposure(calibration, "2024-03-01T21:00:00", "", "DARK", "", "300s");
  // This light has no readable exposure time, so no bar would have a height although a light frame
  // exists.
  add_exposure(calibration, "2024-03-01T21:00:00", "", "LIGHT", "L", "?");
  const std::string section = integration_section(calibration, "en");
  EXPECT_NE(section.find("<td>DARK</td>"), std::string::npos);
  EXPECT_EQ(section.find("<svg"), std::string::npos);

  IntegrationSummary many_nights;
  // A night about two thousand years before the others. It is the 401st with lights and the
  // oldest, so it is the one the chart drops.
  add_exposure(many_nights, "0001-01-01T21:00:00", "", "LIGHT", "L", "60s");
  const std::chrono::sys_days first{std::chrono::year(2023) / 1 / 1};
  for (int i = 0; i < 400; ++i) {
    // Consecutive nights from 2023-01-01 to 2024-02-04, 400 in all, each with a single light.
    add_exposure(many_nights, iso_day_text(first + std::chrono::days(i)) + "T22:00:00", "",
                 "LIGHT", "L", "60s");
  }
  const std::string cut = integration_section(many_nights, "en");
  EXPECT_EQ(count_of(cut, "<g class=\"integration-night\""), 400u);
  EXPECT_EQ(cut.find("data-night=\"0001-01-01\""), std::string::npos) << "the newest 400 nights";
  EXPECT_NE(cut.find("The chart shows the last 400 nights with light frames."),
            std::string::npos);
  EXPECT_NE(cut.find("<td class=\"nowrap\">0001-01-01</td>"), std::string::npos)
      << "the table keeps every night";
  // 401 nights of one filter: rows in groups of 200, which the browser lays
  // out only while they are on screen.
  const std::string nights = slice(cut, "<table class=\"integration-table\">", "<tfoot>");
  // 401 rows in groups of 200 make 200 + 200 + 1, so three groups. The slice stops at the table
  // foot to keep the totals out of the count.
  EXPECT_EQ(count_of(nights, "<tbody class=\"row-group\">"), 3u);
  EXPECT_EQ(count_of(nights, "</tbody>"), 3u);
  EXPECT_EQ(count_of(slice(nights, "<tbody class=\"row-group\">", "</tbody>"), "<tr>"), 200u);
}

}  // namespace
}  // namespace kessalo
