/*
 * Renders whole pages around a small body and compares the HTML that surrounds it. Two helpers
 * build the frames, one for a summary page and one for a log detail page a folder deeper; tests
 * change single fields of them to switch parts off. The first test pins the full text of a page,
 * and the others look only at what differs: language, link prefixes, tools, filter bar and
 * timeline.
 */
#include "site/page_frame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "site/page_script.h"
#include "site/script_data.h"
#include "site/site_assets.h"
#include "site_fixture.h"

namespace kessalo {
namespace {

using testing::count_of;
using testing::slice;

// The frames hold pointers to this text and to the folder list below. As constants of the file
// both outlive every page rendered from them.
const std::string kEvents = script_data(Json::array(
    {Json{{"date", "2024-01-15"}, {"name", "a.log"}, {"errors", 3}, {"log_id", "a.log"}}}));
// The second folder has markup in its name, to show that the tooltip escapes it.
const std::vector<std::string> kFolders = {"C:\\NINA\\Logs", "D:\\<b>"};

// The frame of a summary page.
PageFrame summary_frame(std::string_view lang, std::string_view active) {
  // Fields not named here keep their defaults; the date filter and the timeline are shown that
  // way. The title holds "&" and "<" so that both the title tag and the heading have something to
  // escape.
  return PageFrame{.lang = lang,
                   .active = active,
                   .title = "Befunde & <Mehr>",
                   .timeline_events = &kEvents,
                   .min_date = "2024-01-01",
                   .max_date = "2024-02-01",
                   .folder_list = &kFolders,
                   .folder_href = "../log-ordner.txt",
                   .exposure_href = "belichtungen.html"};
}

// The frame of a log detail page in a language's logs folder.
PageFrame detail_frame(const std::vector<std::string>* folders) {
  // The prefix leads from the logs folder back to the language's pages and goes before the
  // navigation links. The language link is given in full because the active entry is logs.html,
  // not the page itself. The folder list may be null, which is not the same as an empty list.
  return PageFrame{.lang = "de",
                   .active = "logs.html",
                   .title = "x.log",
                   .timeline_events = &kEvents,
                   .min_date = "2024-01-15T21:00:00",
                   .max_date = "2024-01-16T01:00:00",
                   .rel_prefix = "../",
                   .show_date_filter = false,
                   .folder_list = folders,
                   .folder_href = "../../log-ordner.txt",
                   .exposure_href = "../belichtungen.html",
                   .language_href = "../../en/logs/x.html"};
}

// Compares every character of the page, so any change to the frame, even a line break, has to be
// repeated here.
TEST(PageShell, SummaryPageFrameLineByLine) {
  const PageFrame frame = summary_frame("de", "befunde.html");
  const std::string page = page_shell(frame, "<p>BODY</p>");
  const std::string head_end = "</style></head>\n";
  // Splits the page after the head. If the marker were missing, npos plus its length would wrap to
  // a small offset and the first comparison would fail.
  const size_t body_start = page.find(head_end) + head_end.size();
  EXPECT_EQ(page.substr(0, body_start),
            "<!doctype html>\n<html lang=\"de\">\n<head><meta charset=\"utf-8\"><meta "
            "name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Befunde "
            "&amp; &lt;Mehr&gt;</title><style>" +
                std::string(CSS) + head_end);

  // Built from the same events and dates as the frame, so the comparison covers the values handed
  // to the script and not just its presence.
  const std::string script = make_script("de", kEvents, "2024-01-01", "2024-02-01", NO_SCRIPT_DATA);
  // One element per line of output. The tooltip spans two of them, because the folders in it are
  // separated by a line break, and the empty element is a blank line the page really has.
  const std::vector<std::string> expected = {
      "<body><div class=\"layout\"><nav><strong>Kessalo</strong>"
      "<a href=\"index.html\">Überblick</a>"
      "<a href=\"befunde.html\" class=\"active\">Befunde</a>"
      "<a href=\"logs.html\">Logs</a><a href=\"naechte.html\">Nächte</a>"
      "<a href=\"empfehlungen.html\">Prüfen</a>"
      "<a href=\"duplikate.html\">Duplikate</a><a href=\"spalten.html\">Spalten</a>"
      "<div class=\"lang-switch\">Sprache<br><a href=\"../en/befunde.html\">English</a></div>"
      "</nav><main>",
      "<div class=\"page-head\"><h1>Befunde &amp; &lt;Mehr&gt;</h1><div class=\"page-tools\">"
      "<a href=\"belichtungen.html\">Erfolgreiche Belichtungen</a></div></div>",
      "",
      "<div class=\"filterbar\">",
      "  <label>Von Datum<input id=\"filterFrom\" type=\"date\" value=\"2024-01-01\" "
      "min=\"2024-01-01\" max=\"2024-02-01\"></label>",
      "  <label>Bis Datum<input id=\"filterTo\" type=\"date\" value=\"2024-02-01\" "
      "min=\"2024-01-01\" max=\"2024-02-01\"></label>",
      "  <span class=\"folder-hover\"><a href=\"../log-ordner.txt\">Ordnerliste</a><span "
      "class=\"tooltip\" title=\"Ordner mit gefundenen Logs\">C:\\NINA\\Logs",
      "D:\\&lt;b&gt;</span></span>",
      "  <div id=\"dateFilterError\" class=\"filter-error\" role=\"alert\"></div>",
      "</div>",
      "<section class=\"timeline-panel\" aria-label=\"Fehlerverteilung im Logzeitraum\">"
      "<div class=\"timeline-labels\"><span>2024-01-01</span><span>Fehlerverteilung im "
      "Logzeitraum</span><span>2024-02-01</span></div><div id=\"timelineTrack\" "
      "class=\"timeline-track\"></div></section>",
      "<p>BODY</p>",
  };
  std::string expected_rest;
  for (const std::string& line : expected) expected_rest += line + "\n";
  // The closing part follows the last line break directly, and nothing comes after the end of the
  // html element.
  expected_rest += "</main></div><script>" + script + "</script></body></html>";
  EXPECT_EQ(page.substr(body_start), expected_rest);
}

TEST(PageShell, EnglishPageSwitchesToGerman) {
  const std::string page = page_shell(summary_frame("en", "index.html"), "");
  EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"index.html\" class=\"active\">Overview</a>"), std::string::npos);
  // Without a language link of its own, the frame points to the page of the same name in the other
  // language's folder.
  EXPECT_NE(page.find("Language<br><a href=\"../de/index.html\">Deutsch</a>"), std::string::npos);
  EXPECT_NE(page.find("const SITE_MIN_DATE = \"2024-01-01\";"), std::string::npos);
}

TEST(PageShell, DetailPageHasFolderToolInItsHeadAndNoDateFilter) {
  // Empty but not null: the folder tool appears with an empty tooltip. It has to live until the
  // page is rendered, since the frame only points to it.
  const std::vector<std::string> no_folders;
  const std::string page = page_shell(detail_frame(&no_folders), "");
  // Without a filter bar the folder tool moves into the head, after the link to the exposures.
  const std::string head = slice(page, "<div class=\"page-head\">", "</div></div>\n");
  EXPECT_EQ(head,
            "<div class=\"page-head\"><h1>x.log</h1><div class=\"page-tools\">"
            "<a href=\"../belichtungen.html\">Erfolgreiche Belichtungen</a>"
            "<span class=\"folder-hover\"><a href=\"../../log-ordner.txt\">Ordnerliste</a>"
            "<span class=\"tooltip\" title=\"Ordner mit gefundenen Logs\"></span></span>"
            "</div></div>\n");
  EXPECT_EQ(count_of(page, "class=\"filterbar\""), 0u);
  EXPECT_EQ(count_of(page, "id=\"filterFrom\""), 0u);
  // The empty line is where the filter bar would be.
  EXPECT_NE(page.find("</div></div>\n\n<section class=\"timeline-panel\""), std::string::npos);
  EXPECT_NE(page.find("<a href=\"../index.html\">Überblick</a>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"../logs.html\" class=\"active\">Logs</a>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"../../en/logs/x.html\">English</a>"), std::string::npos);
  // The script gets the bounds with their time of day, while the summary pages pass plain days.
  EXPECT_NE(page.find("const SITE_MIN_DATE = \"2024-01-15T21:00:00\";"), std::string::npos);
}

TEST(PageShell, OptionalPartsLeaveEmptyLines) {
  // Without a folder list there is no folder tool, and without tools no
  // tools box at all; missing panels leave their lines empty.
  PageFrame frame = detail_frame(nullptr);
  // An empty link drops the exposures tool. With the null folder list no tool is left, so the box
  // around them has to go too.
  frame.exposure_href = "";
  frame.show_timeline = false;
  const std::string page = page_shell(frame, "<p>B</p>");
  // The first line break ends the head. The two after it are the empty places of filter bar and
  // timeline.
  EXPECT_NE(page.find("<h1>x.log</h1></div>\n\n\n<p>B</p>\n</main>"), std::string::npos);
  EXPECT_EQ(count_of(page, "class=\"page-tools\""), 0u);
  EXPECT_EQ(count_of(page, "folder-hover\""), 0u);
  EXPECT_EQ(count_of(page, "class=\"active\""), 1u);
}

// This page isn't in the navigation, so no entry matches the active name. The name still serves to
// build the language link.
TEST(PageShell, ExposuresPageHasNoActiveEntry) {
  PageFrame frame = summary_frame("de", "belichtungen.html");
  frame.exposure_href = "";
  frame.show_timeline = false;
  const std::string page = page_shell(frame, "");
  EXPECT_EQ(count_of(page, "class=\"active\""), 0u);
  // The head has no tools box, yet the folder tool is there: with the date filter shown it sits in
  // the filter bar.
  EXPECT_EQ(count_of(page, "class=\"page-tools\""), 0u);
  EXPECT_EQ(count_of(page, "id=\"timelineTrack\""), 0u);
  EXPECT_NE(page.find("<a href=\"../en/belichtungen.html\">English</a>"), std::string::npos);
  EXPECT_NE(page.find("<span class=\"folder-hover\">"), std::string::npos);
}

}  // namespace
}  // namespace kessalo
