/*
 * Renders the site's summary pages from a small set of reports and compares the HTML with expected
 * fragments, whole rows or whole blocks. The fixture builds the reports first, then derives the
 * category statistics, the site figures and the map of detail pages from them, and the tests pass
 * these to the render functions. GoogleTest creates the fixture anew for each test, so a change
 * made in one test does not reach the next. Expected numbers follow from the fixture's counts, so
 * changing a report there shifts totals, row orders and sizes in several tests.
 */
#include "site/summary_pages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/categories.h"
#include "site/finding_info.h"
#include "site_fixture.h"

namespace kessalo {
namespace {

using testing::body_rows;
using testing::count_of;
using testing::kCamera;
using testing::kDatabase;
using testing::kGuider;
using testing::kScheduler;
using testing::LogSpec;
using testing::make_report;
using testing::link_to;
using testing::slice;

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Three logs and a copy of the oldest: the camera category has 5 + 3
// messages in two logs, the guider 1 in the oldest.
class SummaryPages : public ::testing::Test {
 protected:
  // The order matters: the statistics and figures are computed from reports_, so the reports must
  // be complete first. A CategoryStat refers to its logs by pointer, so reports_ must not grow or
  // be reassigned once stats_ is built.
  SummaryPages() {
    // The reports are deliberately not in date order, so a page that kept the input order would
    // fail the newest-first checks. The 300 character example is longer than the findings page
    // shows.
    reports_ = {
        make_report({.relpath = "NINA\\Logs\\old.log", .first_timestamp = "2024-01-10T20:00:00",
                     .errors = 3, .categories = {{std::string(kCamera), 3}, {std::string(kGuider), 1}},
                     .example = "old example"}),
        make_report({.relpath = "NINA\\Logs\\new.log", .first_timestamp = "2024-01-16T20:00:00",
                     .errors = 5, .warnings = 2, .hints = 1,
                     .categories = {{std::string(kCamera), 5}},
                     .example = std::string(300, 'x')}),
        make_report({.relpath = "NINA\\Logs\\quiet.log", .first_timestamp = "2024-01-12T20:00:00",
                     .size = 3 * 1024 * 1024}),
        make_report({.relpath = "Backup\\old.log", .first_timestamp = "2024-01-10T20:00:00",
                     .errors = 3, .categories = {{std::string(kCamera), 3}},
                     .duplicate = true, .duplicate_of = "NINA\\Logs\\old.log"}),
    };
    // Only new.log gets a link to its file. The other logs show how a name is rendered without
    // one.
    link_to(reports_[1], "file:///C:/NINA/Logs/new.log");
    stats_ = category_stats(reports_);
    figures_ = site_figures(reports_, {"C:\\NINA\\Logs"});
    // Maps a log's relative path to the file name of its detail page. The copy in Backup has no
    // entry of its own.
    links_ = {{"NINA\\Logs\\new.log", "new.html"},
              {"NINA\\Logs\\old.log", "old.html"},
              {"NINA\\Logs\\quiet.log", "quiet.html"}};
  }

  std::vector<Report> reports_;
  std::vector<CategoryStat> stats_;
  SiteFigures figures_;
  DetailLinks links_;
};

// The camera category occurs in three reports, but the count is 2 because the copy is left out.
// The newer log comes first and is linked; old.log has no link and appears as plain text.
TEST_F(SummaryPages, HoverLogListNamesNewestFirstAndLinksLogFiles) {
  const std::string box = hover_log_table(stats_[0].logs, "en");
  EXPECT_EQ(box,
            "<span class=\"hover-logs finding-log-count\" tabindex=\"0\"><span class=\"count\">2"
            "</span><span class=\"tooltip\"><table><thead><tr><th>Date</th><th>Log</th></tr>"
            "</thead><tbody><tr><td><span class=\"date-badge\">2024-01-16</span></td><td>"
            "<a class=\"source-link\" href=\"file:///C:/NINA/Logs/new.log\">new.log</a></td></tr>"
            "<tr><td><span class=\"date-badge\">2024-01-10</span></td><td>old.log</td></tr>"
            "</tbody></table></span></span>");
}

TEST(HoverLogList, LinksLogFilesLikeTheSourceLinksAndEscapesNames) {
  struct Case {
    std::string_view href;
    std::string_view shown_href;
  };
  // Links with the file and https schemes pass unchanged. Other text gets "../" in front, which
  // makes it a relative path, and a quote in it becomes &quot; so that it cannot end the
  // attribute.
  const Case cases[] = {
      {"file:///C:/NINA/a%22b.log", "file:///C:/NINA/a%22b.log"},
      {"https://example.org/a.log", "https://example.org/a.log"},
      // Any other text of a report lies beside the language folders, so it
      // never becomes a link of another scheme.
      {"javascript:alert(1)", "../javascript:alert(1)"},
      {"C:\\NINA\\a\"b.log", "../C:\\NINA\\a&quot;b.log"},
  };
  // The shown name is the part after the last backslash, here "><b>x.log with its leading quote,
  // so the name itself carries markup that has to be escaped.
  Report report = make_report({.relpath = "NINA\\\"><b>x.log", .first_timestamp = "2024-01-10"});
  // The list points at the report, so each link_to in the loop below shows up in the next
  // rendering without rebuilding the list.
  const std::vector<const Report*> logs = {&report};
  for (const Case& c : cases) {
    link_to(report, std::string(c.href));
    EXPECT_TRUE(contains(hover_log_table(logs, "en"),
                         "<a class=\"source-link\" href=\"" + std::string(c.shown_href) +
                             "\">&quot;&gt;&lt;b&gt;x.log</a>"))
        << c.href;
  }
}

TEST_F(SummaryPages, TopFindingsLargestFirstUpToTheLimit) {
  const auto rows = category_table();
  // Six categories with the counts 1, 2, 1, 3, 1 and 2 are more than the default limit lets
  // through. The four largest are 3, 2, 2 and 1. The names come from the category table, so the
  // test does not depend on particular wording.
  const Report report = make_report(
      {.relpath = "x.log",
       .categories = {{std::string(rows[0].name), 1}, {std::string(rows[1].name), 2},
                      {std::string(rows[2].name), 1}, {std::string(rows[3].name), 3},
                      {std::string(rows[4].name), 1}, {std::string(rows[5].name), 2}}});
  const std::string top = top_findings_html(report, "de");
  EXPECT_EQ(count_of(top, "<span class=\"finding"), 4u) << top;
  const std::vector<std::string> expected = {"(3)", "(2)", "(2)", "(1)"};
  size_t pos = 0;
  for (const std::string& count : expected) {
    pos = top.find(count, pos);
    ASSERT_NE(pos, std::string::npos) << count << " in " << top;
  }
  // A report without categories yields the sentence alone, with no span around it.
  EXPECT_EQ(top_findings_html(make_report({.relpath = "y.log"}), "de"),
            "Keine Fehler- oder Warnkategorie erkannt.");
  // With a limit above the number of categories, all six appear and nothing is padded.
  EXPECT_EQ(count_of(top_findings_html(report, "en", 10), "class=\"finding"), 6u);
}

// The copy counts as found and as a duplicate but adds nothing to the totals: four logs found,
// three evaluated, and 3 + 5 = 8 errors, not 11.
TEST_F(SummaryPages, OverviewCountsActiveLogsAndCarriesHooks) {
  const std::string page = render_overview("de", reports_, stats_, figures_);
  EXPECT_TRUE(contains(page, "<title>NINA Logauswertung - Überblick</title>"));
  EXPECT_TRUE(contains(page, "Version 2026.05.22.2.</p>\n<div class=\"cards\">"));
  EXPECT_TRUE(contains(page, "<p class=\"meta\">Erstellt am 20"));
  // The cards themselves contain no line break, so the first "</div>" followed by one closes the
  // whole block, and the comparison covers the complete row of cards in order. The data-metric
  // attributes are part of the expected text; the found and duplicate cards carry none.
  EXPECT_EQ(slice(page, "<div class=\"cards\">", "</div>\n"),
            "<div class=\"cards\">"
            "<div class=\"metric\"><b>4</b><span>Gefundene Logs</span></div>"
            "<div class=\"metric\" data-metric=\"active_logs\"><b>3</b><span>Ausgewertete Logs</span></div>"
            "<div class=\"metric\"><b>1</b><span>Duplikate</span></div>"
            "<div class=\"metric\" data-metric=\"errors\"><b>8</b><span>Fehler</span></div>"
            "<div class=\"metric\" data-metric=\"warnings\"><b>2</b><span>Warnungen</span></div>"
            "<div class=\"metric\" data-metric=\"hints\"><b>1</b><span>Hinweise</span></div>"
            "</div>\n");
  EXPECT_TRUE(contains(page, "id=\"localSearchInput\""));
  EXPECT_TRUE(contains(page, "<a href=\"index.html\" class=\"active\">"));

  const std::vector<std::string> rows = body_rows(page);
  // One row per category, the larger total first: camera with 8, then guider with 1.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(contains(rows[0], "<tr class=\"finding-row\" data-search-row data-category=\"Kamera "
                                "nicht verbunden oder Belichtung fehlgeschlagen\">"))
      << rows[0];
  EXPECT_TRUE(contains(rows[0], "<span class=\"pill hoch\">hoch</span>")) << rows[0];
  // The total 8 is 5 from new.log and 3 from old.log. The log count in the next cell is 2, and the
  // copy enters neither number.
  EXPECT_TRUE(contains(rows[0], "<td class=\"num finding-total\" data-sort=\"8\">8</td>"));
  EXPECT_TRUE(contains(rows[0], "<td class=\"num\" data-sort=\"2\"><span class=\"hover-logs"));
  EXPECT_EQ(count_of(rows[0], "<td"), 4u + 2u * 2u) << "four cells and two hover rows";
  EXPECT_TRUE(contains(rows[1], "data-category=\"PHD2/Guider nicht erreichbar\""));
}

TEST_F(SummaryPages, FindingsShowTheNewestLogsExampleCut) {
  const std::string page = render_findings("en", stats_, figures_);
  EXPECT_TRUE(contains(page, "<title>Findings</title>"));
  EXPECT_TRUE(contains(page, "<th title=\"Severity\">Severity</th>"));
  EXPECT_TRUE(contains(page, "<th title=\"Hover\">Logs</th><th>Example</th>"));
  // The CSS class keeps the German word in both languages and only the visible text is translated,
  // so a style rule for "hoch" serves the English page too.
  EXPECT_TRUE(contains(page, "<span class=\"pill hoch\">high</span>"));
  const std::vector<std::string> rows = body_rows(page);
  ASSERT_EQ(rows.size(), 2u);
  // The cell tags on both sides fix the length: exactly 260 of the 300 characters are shown, with
  // no mark for the cut. They come from new.log, the newest camera log, and not from old.log.
  EXPECT_TRUE(contains(rows[0], "<td>" + std::string(260, 'x') + "</td></tr>")) << rows[0];
  // The guider category occurs only in old.log, so its example is taken from there.
  EXPECT_TRUE(contains(rows[1], "<td>old example</td></tr>")) << rows[1];
  // This page has no search field, unlike the overview and the duplicates page.
  EXPECT_EQ(count_of(page, "id=\"localSearchInput\""), 0u);
}

TEST_F(SummaryPages, EmptyRunShowsOneSpanningRowPerTable) {
  const std::vector<Report> none;
  // The figures are built from an empty run as well, so rendering must cope with zero logs and no
  // search folders.
  const SiteFigures figures = site_figures(none, {});
  struct Case {
    std::string name;
    std::string page;
    std::string row;
  };
  // The placeholder has to span the table's full width, so each colspan must follow when a column
  // is added to or removed from that page's table.
  const Case cases[] = {
      {"overview", render_overview("de", none, {}, figures),
       "<tr><td colspan=\"4\">Keine Fehler- oder Warnkategorie erkannt.</td></tr>"},
      {"findings", render_findings("de", {}, figures),
       "<tr><td colspan=\"5\">Keine Fehler- oder Warnkategorie erkannt.</td></tr>"},
      {"recommendations", render_recommendations("de", {}, figures),
       "<tr><td colspan=\"6\">Keine Fehler- oder Warnkategorie erkannt.</td></tr>"},
      {"duplicates", render_duplicates("en", none, figures),
       "<tr><td colspan=\"5\">No duplicates detected.</td></tr>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(body_rows(c.page), std::vector<std::string>{c.row}) << c.name;
  }
  // The logs page is the exception: without logs its table body holds no row, not even a
  // placeholder.
  EXPECT_TRUE(body_rows(render_logs("de", none, {}, figures)).empty());
}

TEST_F(SummaryPages, LogsPageListsEveryLogNewestFirstWithSelectionHooks) {
  const std::string page = render_logs("en", reports_, links_, figures_);
  EXPECT_TRUE(contains(page, "<section class=\"log-select-box\"><h2>Log selection</h2><p>All logs"));
  const std::vector<std::string> rows = body_rows(page);
  // Four rows, because the copy is listed here although the totals leave it out.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(contains(rows[0], "new.log")) << rows[0];
  EXPECT_TRUE(contains(rows[1], "quiet.log")) << rows[1];
  // Equal dates: the newest-first key falls back to the relative path.
  EXPECT_TRUE(contains(rows[2], "data-log-id=\"NINA\\Logs\\old.log\"")) << rows[2];
  // Both old logs carry the same date. The fallback also sorts downwards, so "NINA\Logs\old.log"
  // comes before "Backup\old.log".
  EXPECT_TRUE(contains(rows[3], "data-log-id=\"Backup\\old.log\"")) << rows[3];

  // Compares nearly the whole row, because scripts and styles depend on its attributes as well as
  // its cells. The identifier is the relative path and must be the same on the row and on the
  // checkbox. data-sort holds the raw value and the cell the readable one, so 2048 sorts as a
  // number while 2.0 KB is shown. The empty cell near the end is the duplicate column.
  EXPECT_TRUE(contains(
      rows[0],
      "<tr class=\"filter-row log-row\" data-search-row data-date=\"2024-01-16\" "
      "data-log-id=\"NINA\\Logs\\new.log\" data-selected-text=\"Selected\" "
      "data-deselected-text=\"Deselected\"><td><label class=\"log-check\"><input "
      "class=\"log-select-input\" type=\"checkbox\" checked data-log-id=\"NINA\\Logs\\new.log\" "
      "aria-label=\"Use log\"> <span class=\"log-selection-status\">Selected</span></label></td>"
      "<td data-sort=\"2024-01-16\"><span class=\"date-badge\">2024-01-16</span></td>"
      "<td><a href=\"logs/new.html\">new.log</a></td>"
      "<td><a class=\"source-link\" href=\"file:///C:/NINA/Logs/new.log\">new.log</a></td>"
      "<td>NINA</td><td><span class=\"pill hoch\">Kamera/Belichtung</span></td>"
      "<td class=\"num\" data-sort=\"5\">5</td><td class=\"num\" data-sort=\"2\">2</td>"
      "<td class=\"num\" data-sort=\"1\">1</td>"
      "<td class=\"num\" data-sort=\"2048\">2.0 KB</td><td class=\"num\" data-sort=\"40\">40</td>"
      "<td></td><td><span class=\"finding cat-camera\""))
      << rows[0];
  EXPECT_TRUE(contains(rows[1], "<span class=\"pill ok\">Ohne Befund</span>")) << rows[1];
  // The size 3 * 1024 * 1024 divided by 1024 twice gives 3.0, so the units are steps of 1024.
  EXPECT_TRUE(contains(rows[1], ">3.0 MB</td>")) << rows[1];
  EXPECT_TRUE(contains(rows[1], "<td>No error or warning category detected.</td></tr>"));
  // The copy: German status word, its original in the duplicate column and
  // no link to a detail page, even though the map names its identifier's
  // file name.
  EXPECT_TRUE(contains(rows[3], "<span class=\"pill niedrig\">Duplikat</span>")) << rows[3];
  EXPECT_TRUE(contains(rows[3], "<td>old.log</td>")) << rows[3];
  EXPECT_TRUE(contains(rows[3], "<td>NINA\\Logs\\old.log</td><td>")) << rows[3];
  EXPECT_EQ(count_of(page, "href=\"logs/"), 3u);
}

TEST_F(SummaryPages, DuplicatesPageListsTheCopies) {
  const std::string page = render_duplicates("de", reports_, figures_);
  EXPECT_TRUE(contains(page, "<title>Duplikate</title>"));
  EXPECT_TRUE(contains(page, "<th>Datum</th><th>Log</th><th>Pfad</th><th>Zählt als</th>"
                             "<th>Größe</th>"));
  // Comparing the full list of rows also proves that the three other logs stay off this page. The
  // first path cell is the copy's own, the second the log it counts as.
  EXPECT_EQ(body_rows(page),
            std::vector<std::string>{
                "<tr class=\"filter-row\" data-search-row data-date=\"2024-01-10\"><td><span "
                "class=\"date-badge\">2024-01-10</span></td><td>old.log</td><td class=\"path\">"
                "Backup\\old.log</td><td class=\"path\">NINA\\Logs\\old.log</td><td "
                "class=\"num\">2.0 KB</td></tr>"});
  EXPECT_TRUE(contains(page, "id=\"localSearchInput\""));
}

// Only the label before the colon is translated; the sentence after it is the same on both pages.
// The file name spalten.html is also shared by the languages.
TEST_F(SummaryPages, ColumnsPageKeepsTheEnglishSentencesInBothLanguages) {
  const std::string de = render_columns("de", figures_);
  const std::string en = render_columns("en", figures_);
  EXPECT_TRUE(contains(de, "<li>Datum: Log date used for filtering and sorting.</li>"
                           "<li>Top-Befunde: colored categories with hover explanations.</li>"
                           "<li>Duplikat: duplicate logs are visible but excluded from totals.</li>"
                           "<li>NINA-Ausgabe: first NINA line is shown; additional context appears "
                           "on hover.</li>"));
  EXPECT_TRUE(contains(en, "<li>Date: Log date used for filtering and sorting.</li>"));
  EXPECT_TRUE(contains(en, "<a href=\"spalten.html\" class=\"active\">Columns</a>"));
}

TEST(RecommendationPriority, SeverityOutweighsAnyTotal) {
  struct Case {
    Severity severity;
    int64_t total;
    int64_t score;
    std::string_view css_class;
  };
  // The score is a base of 300000, 200000 or 100000 for the severity plus the total, capped at
  // 99999. So 250000 findings of high severity give 300000 + 99999 = 399999, and 500000 of low
  // severity give 199999, still below the 200001 of a single medium one. Without the cap a large
  // total would climb into the next severity's range.
  const Case cases[] = {
      {Severity::high, 5, 300005, "priority-high"},
      {Severity::high, 250000, 399999, "priority-high"},
      {Severity::medium, 1, 200001, "priority-medium"},
      {Severity::low, 99999, 199999, "priority-low"},
      {Severity::low, 500000, 199999, "priority-low"},
  };
  for (const Case& c : cases) {
    const RecommendationPriority priority = recommendation_priority(c.severity, c.total);
    EXPECT_EQ(priority.score, c.score) << severity_row(c.severity).de << " " << c.total;
    EXPECT_EQ(priority.css_class, c.css_class) << severity_row(c.severity).de << " " << c.total;
  }
}

TEST(Recommendations, RowsOrderedByScoreAndNumbered) {
  const Report report = make_report({.relpath = "x.log"});
  const std::vector<const Report*> logs = {&report};
  // The statistics' own order: largest total first.
  const std::vector<CategoryStat> stats = {
      {std::string(kScheduler), 500000, logs},  // niedrig
      {std::string(kCamera), 150000, logs},     // hoch, capped
      {std::string(kDatabase), 120000, logs},   // hoch, capped: same score, keeps its place
      {std::string(kGuider), 1, logs},          // mittel
  };
  // The expected order rests on these severities, so the test stops here with a clear message if
  // the category table changes them.
  ASSERT_EQ(severity_for_category(kScheduler), Severity::low);
  ASSERT_EQ(severity_for_category(kGuider), Severity::medium);
  // Figures of an empty run are enough, since the rows are expected from the statistics alone.
  const std::string page = render_recommendations("de", stats, site_figures({}, {}));
  EXPECT_TRUE(contains(page, "<title>Was soll ich zuerst prüfen?</title>"));
  EXPECT_TRUE(contains(page, "<a href=\"empfehlungen.html\" class=\"active\">Prüfen</a>"));
  EXPECT_TRUE(contains(page, "<p class=\"table-help recommendation-note\">Diese Seite"));
  const std::vector<std::string> rows = body_rows(page);
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::pair<std::string_view, std::string_view>> expected = {
      {kCamera, "priority-high"},
      {kDatabase, "priority-high"},
      {kGuider, "priority-medium"},
      {kScheduler, "priority-low"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    // The place number appears twice, as sort key and as text, and counts from 1 in the sorted
    // order, not in the order of the statistics.
    const std::string start = "<tr class=\"finding-row " + std::string(expected[i].second) +
                              "\" data-search-row data-category=\"" +
                              std::string(expected[i].first) + "\"><td class=\"num\" data-sort=\"" +
                              std::to_string(i + 1) + "\">" + std::to_string(i + 1) + "</td>";
    // Only the start of the row is compared, which keeps the cells in between free to change; the
    // check below covers the last cell.
    EXPECT_EQ(rows[i].substr(0, start.size()), start) << "row " << i;
    EXPECT_TRUE(contains(rows[i], "<td>" + action_for_category(expected[i].first, "de") +
                                      "</td></tr>"))
        << "row " << i;
  }
}

}  // namespace
}  // namespace kessalo
