// The nights page: each night's ending with a link to its line, the runs it
// holds, the texts of both languages, and markup in names kept as text.
#include "site/nights_page.h"

#include <gtest/gtest.h>

#include "site_fixture.h"

namespace kessalo {
namespace {

using testing::make_report;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Links to a log line depend on how the log's rows were written: on the detail page itself, split
// over section pages, or not at all.
TEST(NightLineHref, TheDetailPageOrTheSectionPageThatHoldsTheLine) {
  std::vector<Report> reports = {make_report({.relpath = "NINA\\small.log"}),
                                 make_report({.relpath = "NINA\\big.log"}),
                                 make_report({.relpath = "NINA\\huge.log"})};
  // 40 rows fit on the detail page, while 25,000 are spread over sections. The third report gets
  // no row file and is marked as limited, so there is no line to jump to.
  reports[0].row_count = 40;
  reports[0].row_file = "rows";
  reports[1].row_count = 25000;
  reports[1].row_file = "rows";
  reports[2].entries_limited = true;
  const DetailLinks links = {{"NINA\\small.log", "small.html"},
                             {"NINA\\big.log", "big.html"},
                             {"NINA\\huge.log", "huge.html"}};
  // Fills in only the place that varies. Reports and links are captured by reference and stay the
  // same for all calls.
  auto href = [&](std::string relpath, int64_t line) {
    return night_line_href({.relpath = std::move(relpath), .line_number = line, .timestamp = {}},
                           reports, links);
  };
  EXPECT_EQ(href("NINA\\small.log", 12), "logs/small.html#line-12");
  // A section holds 10,000 lines and lines count from 1, so 10000 is the last of section 001 and
  // 10001 the first of section 002.
  EXPECT_EQ(href("NINA\\big.log", 10000), "logs/big--abschnitt-001.html#line-10000");
  EXPECT_EQ(href("NINA\\big.log", 10001), "logs/big--abschnitt-002.html#line-10001");
  EXPECT_EQ(href("NINA\\huge.log", 5), "logs/huge.html") << "no rows: the page alone";
  EXPECT_EQ(href("NINA\\gone.log", 5), "") << "no detail page";
}

// One night with a bit of everything is rendered in both languages. Target, filter and instruction
// carry markup that has to come out escaped.
TEST(RenderNights, EachNightWithItsEndingAndRunsInBothLanguages) {
  std::vector<Report> reports = {make_report({.relpath = "NINA\\a.log"})};
  reports[0].row_count = 400;
  reports[0].row_file = "rows";
  Night night;
  night.date = "2024-01-15";
  night.first_time = "2024-01-15T20:00:00.0000";
  night.last_time = "2024-01-16T04:00:00.0000";
  night.logs = {"NINA\\a.log"};
  night.targets = {"M 31 <b>"};
  night.ending = NightEnding::aborted;
  night.ending_instruction = "Center <i>";
  night.ending_place = {.relpath = "NINA\\a.log", .line_number = 321,
                        .timestamp = "2024-01-16T03:10:00.0000"};
  AutofocusRun run;
  run.start = {.relpath = "NINA\\a.log", .line_number = 50, .timestamp = "2024-01-15T21:00:00"};
  run.outcome = "completed";
  run.final_position = "1050";
  night.autofocus_runs = {run};
  // Only the solved count is set. The unsolved one keeps its default and must still be shown, as
  // 0.
  night.platesolves_ok = 3;
  night.problems.add(std::string(testing::kCamera), 2);
  add_exposure(night.lights, "2024-01-15T21:30:00", "M 31 <b>", "LIGHT", "<Ha>", "300s");
  night.image_filters = {"<Ha>"};
  // 9.5 hours after noon is 21:30, the time of the exposure added above. The filter is an index
  // into image_filters, so that list has to hold the name.
  night.images = {{.second = 9 * 3600 + 1800, .filter = 0, .hfr = 2.0f, .stars = 500}};
  const std::vector<Night> nights = {night};
  const DetailLinks links = {{"NINA\\a.log", "a.html"}};
  const SiteFigures figures;

  const std::string de = render_nights("de", nights, reports, links, figures);
  EXPECT_TRUE(contains(de, "<title>Nächte</title>"));
  EXPECT_TRUE(contains(de, R"(<a href="naechte.html" class="active">Nächte</a>)"));
  // The date on the section is the night's own, though the night ends on the following day.
  EXPECT_TRUE(contains(de, R"(<section class="panel night filter-card" data-date="2024-01-15">)"));
  EXPECT_TRUE(contains(de, "Sequenz abgebrochen durch</span> <b>Center &lt;i&gt;</b>")) << de;
  // The link text names the log without its folder, while the link itself comes from the detail
  // links, looked up by the full relative path.
  EXPECT_TRUE(contains(de, R"(<a href="logs/a.html#line-321">a.log, Zeile 321</a>)"));
  EXPECT_TRUE(contains(de, "M 31 &lt;b&gt;"));
  EXPECT_TRUE(contains(de, "<td>abgeschlossen</td><td class=\"num\">1050</td>"));
  EXPECT_TRUE(contains(de, "3 gelöst, 0 nicht gelöst"));
  EXPECT_TRUE(contains(de, "<b>Befunde der Nacht:</b> <span class=\"finding cat-camera\""));
  // One light of 300 s, tabulated as 0:05:00 with target and filter escaped.
  EXPECT_TRUE(contains(de, "<td>M 31 &lt;b&gt;</td><td>LIGHT</td><td>&lt;Ha&gt;</td><td "
                           "class=\"num\">1</td><td class=\"num\">0:05:00</td>"));
  EXPECT_TRUE(contains(de, "<figure class=\"night-chart\">"));
  EXPECT_FALSE(contains(de, "<b>M 31")) << "markup stays text";

  const std::string en = render_nights("en", nights, reports, links, figures);
  EXPECT_TRUE(contains(en, "Sequence aborted by"));
  EXPECT_TRUE(contains(en, "a.log, line 321"));
  // Without nights the page is still rendered and says so, instead of staying empty.
  EXPECT_TRUE(contains(render_nights("en", {}, reports, links, figures),
                       "No night with timestamps found."));
}

}  // namespace
}  // namespace kessalo
