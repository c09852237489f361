#include "site/integration_section.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "site_fixture.h"

namespace kessalo {
namespace {

using testing::count_of;
using testing::slice;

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

// Lights on the 1st and the 4th, darks alone on the 2nd, nothing on the 3rd.
IntegrationSummary four_days() {
  IntegrationSummary summary;
  add_exposure(summary, "2024-03-01T21:00:00", "LIGHT", "Ha", "300s");
  add_exposure(summary, "2024-03-01T21:10:00", "LIGHT", "Ha", "300s");
  add_exposure(summary, "2024-03-01T22:00:00", "LIGHT", "<Cls>", "120s");
  add_exposure(summary, "2024-03-02T01:00:00", "DARK", "", "300s");
  add_exposure(summary, "2024-03-04T21:00:00", "FLAT", "OIII", "2s");
  add_exposure(summary, "2024-03-04T22:00:00", "LIGHT", "OIII", "600s");
  add_exposure(summary, "2024-03-04T22:20:00", "LIGHT", "OIII", "auto");
  add_exposure(summary, "", "BIAS", "", "n/a");
  return summary;
}

class IntegrationSection : public ::testing::TestWithParam<std::string_view> {};

TEST_P(IntegrationSection, TabulatesDaysNewestFirstWithLightsFirstAndTotals) {
  const bool german = GetParam() == "de";
  const std::string section = integration_section(four_days(), GetParam());
  EXPECT_TRUE(section.starts_with(german ? R"(<section class="integration"><h3>Integrationszeit)"
                                         : R"(<section class="integration"><h3>Integration time)"));
  const std::string body = slice(section, "<tbody>", "</tbody>");
  const std::vector<std::string_view> rows_in_order = {
      "<td class=\"nowrap\">2024-03-04</td><td>LIGHT</td><td>OIII</td><td class=\"num\">2</td>"
      "<td class=\"num\">0:10:00</td>",
      "<td class=\"nowrap\">2024-03-04</td><td>FLAT</td><td>OIII</td><td class=\"num\">1</td>"
      "<td class=\"num\">0:00:02</td>",
      "<td class=\"nowrap\">2024-03-02</td><td>DARK</td><td></td>",
      "<td class=\"nowrap\">2024-03-01</td><td>LIGHT</td><td>&lt;Cls&gt;</td><td class=\"num\">1"
      "</td><td class=\"num\">0:02:00</td>",
      "<td class=\"nowrap\">2024-03-01</td><td>LIGHT</td><td>Ha</td><td class=\"num\">2</td>"
      "<td class=\"num\">0:10:00</td>",
      german ? "<td class=\"nowrap\">ohne Datum</td><td>BIAS</td>"
             : "<td class=\"nowrap\">no date</td><td>BIAS</td>",
  };
  size_t from = 0;
  for (std::string_view row : rows_in_order) {
    const size_t at = body.find(row, from);
    EXPECT_NE(at, std::string::npos) << row;
    if (at != std::string::npos) from = at;
  }
  const std::string totals = slice(section, "<tfoot>", "</tfoot>");
  EXPECT_EQ(count_of(totals, german ? "<th>Summe</th>" : "<th>Total</th>"), 6u);
  EXPECT_LT(totals.find("<td>LIGHT</td><td>&lt;Cls&gt;</td>"), totals.find("<td>FLAT</td>"));
  EXPECT_NE(totals.find("<td>LIGHT</td><td>OIII</td><td class=\"num\">2</td>"), std::string::npos);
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

TEST_P(IntegrationSection, ChartsLightsPerDayWithEmptySlotsAndALegend) {
  const bool german = GetParam() == "de";
  const std::string chart = slice(integration_section(four_days(), GetParam()),
                                  "<figure class=\"integration-chart\">", "</figure>");
  ASSERT_FALSE(chart.empty());
  EXPECT_EQ(count_of(chart, "<g class=\"integration-day"), 4u) << "2024-03-01 to 2024-03-04";
  EXPECT_EQ(count_of(chart, "<g class=\"integration-day empty\""), 2u);
  EXPECT_NE(chart.find(german ? "2024-03-03: keine Light-Frames" : "2024-03-03: no light frames"),
            std::string::npos);
  EXPECT_EQ(count_of(slice(chart, "data-day=\"2024-03-01\"", "</g>"), "<rect"), 2u)
      << "one segment per filter";
  EXPECT_NE(chart.find("2024-03-04 OIII: 0:10:00 (2)"), std::string::npos);
  EXPECT_NE(chart.find(german ? "aria-label=\"Light-Frames je Tag und Filter\""
                              : "aria-label=\"Light frames per day and filter\""),
            std::string::npos);
  const std::string legend = slice(chart, "<ul class=\"integration-legend\">", "</ul>");
  EXPECT_LT(legend.find("&lt;Cls&gt;"), legend.find("Ha"));
  EXPECT_LT(legend.find("Ha"), legend.find("OIII"));
  EXPECT_EQ(count_of(legend, "<li>"), 3u) << "lights' filters only";
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, IntegrationSection, ::testing::Values("de", "en"));

TEST(IntegrationSectionEdges, NoImagesNoLightTimeAndAStrayDateYearsAway) {
  EXPECT_EQ(integration_section({}, "en"), "");
  IntegrationSummary calibration;
  add_exposure(calibration, "2024-03-01T21:00:00", "DARK", "", "300s");
  add_exposure(calibration, "2024-03-01T21:00:00", "LIGHT", "L", "?");
  const std::string section = integration_section(calibration, "en");
  EXPECT_NE(section.find("<td>DARK</td>"), std::string::npos);
  EXPECT_EQ(section.find("<svg"), std::string::npos);

  IntegrationSummary stray_date;
  add_exposure(stray_date, "0001-01-01T00:00:00", "LIGHT", "L", "60s");
  add_exposure(stray_date, "2024-03-01T21:00:00", "LIGHT", "L", "60s");
  const std::string cut = integration_section(stray_date, "en");
  EXPECT_EQ(count_of(cut, "<g class=\"integration-day"), 400u);
  EXPECT_NE(cut.find("data-day=\"2023-01-27\""), std::string::npos) << "the newest 400 days";
  EXPECT_NE(cut.find("The chart shows the last 400 days up to the newest image."),
            std::string::npos);
  EXPECT_NE(cut.find("<td class=\"nowrap\">0001-01-01</td>"), std::string::npos)
      << "the table keeps every day";
}

}  // namespace
}  // namespace kessalo
