/*
 * Compares the small parts that pages are put together from with their exact text: the
 * two-language text table, detail page names, finding badges, log file links and the search box.
 * Most cases stand in a table that one loop runs through. log_slug also reads and fills the
 * caller's set of used names, so its result depends on earlier calls with that set.
 */
#include "site/page_parts.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "site/ui_text.h"
#include "site_fixture.h"

namespace kessalo {
namespace {

using testing::kCamera;
using testing::kDatabase;

// --- Text table ----------------------------------------------------------

TEST(UiText, EveryRowHasBothLanguages) {
  for (size_t i = 0; i < UI.size(); ++i) {
    // A row's position must equal the number of its key, so a row added or moved in UI without the
    // same change in UiKey fails from that index on.
    EXPECT_EQ(static_cast<size_t>(UI[i].key), i) << "row " << i;
    EXPECT_FALSE(UI[i].de.empty()) << "row " << i;
    EXPECT_FALSE(UI[i].en.empty()) << "row " << i;
  }
}

TEST(UiText, PicksEnglishOnlyForEn) {
  EXPECT_EQ(ui_texts("en")(UiKey::recommendations), "Check first");
  EXPECT_EQ(ui_texts("de")(UiKey::recommendations), "Prüfen");
  EXPECT_EQ(ui_texts("de")(UiKey::english), "English");
  EXPECT_EQ(ui_texts("en")(UiKey::german), "Deutsch");
}

// --- Detail page names -----------------------------------------------------

TEST(LogSlug, NamesFollowTheFileName) {
  const std::string long_name(200, 'a');
  struct Case {
    std::string relpath;
    std::string path;
    std::string slug;
  };
  // The name comes from relpath, or from path when relpath is empty, and is "log" when nothing is
  // left. A final .log goes in either case, .txt stays. Each character not allowed becomes one
  // underscore: after the "a", the combining accent, the symbol, the stray byte and the cut-off
  // sequence give four. The 200 letters are cut to 120 before .html is added.
  const Case cases[] = {
      {"NINA\\Logs\\20240115-210344-3.0.0.1234.5678.log", "",
       "20240115-210344-3.0.0.1234.5678.html"},
      {"a/b/Night.LOG", "", "Night.html"},
      {"", "C:\\NINA\\Logs\\x.log", "x.html"},
      {"", "", "log.html"},
      {"Logs\\.log", "", "log.html"},
      {"my log (copy).log", "", "my_log__copy_.html"},
      {"Nacht über Köln.log", "", "Nacht_über_Köln.html"},
      {"a+b#c;d.txt", "", "a_b_c_d.txt.html"},
      {"Ⅻ٣.log", "", "Ⅻ٣.html"},  // a Roman numeral and an Arabic-Indic digit
      // Fractions, circled and superscript numbers have a numeric value;
      // symbols, combining marks and broken bytes do not.
      {"½①x²ʰ観.log", "", "½①x²ʰ観.html"},
      {"a\xCC\x81😀\xFF\xE2\x82.log", "", "a____.html"},
      {long_name + ".log", "", std::string(120, 'a') + ".html"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh set, since "log.html" is expected twice and a shared set would count
    // the second one up.
    std::unordered_set<std::string> used;
    Report report;
    report.relpath = c.relpath;
    report.path = c.path;
    EXPECT_EQ(log_slug(report, used), c.slug) << "relpath: " << c.relpath << " path: " << c.path;
  }
}

TEST(LogSlug, RepeatedNamesCountUpIgnoringCase) {
  std::unordered_set<std::string> used;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"new\\x.log", "x.html"},  {"old\\x.log", "x-2.html"}, {"A.log", "A.html"},
      {"a.log", "a-2.html"},     {"b\\X.log", "X-3.html"},   {"x-2.log", "x-2-2.html"},
  };
  // The set is shared, so the order of the cases matters. The third x keeps its capital as X-3;
  // x-2.log finds x-2.html already taken and becomes x-2-2.
  for (const auto& [relpath, slug] : cases) {
    Report report;
    report.relpath = relpath;
    EXPECT_EQ(log_slug(report, used), slug) << relpath;
  }
  // Used names are kept in lower case, though the slug returned was X-3.html.
  EXPECT_TRUE(used.contains("x-3.html"));
}

// --- Badges, links and the search box --------------------------------------

TEST(FindingBadge, ShowsLabelCountAndDescription) {
  EXPECT_EQ(finding_badge(kCamera, "en", 0),
            "<span class=\"finding cat-camera\" title=\"The camera was not connected or an "
            "exposure failed. Check camera connection, USB/driver and the stored camera in the "
            "NINA profile.\">Camera/exposure (0)</span>");
  const std::string general = finding_badge(kDatabase, "de");
  EXPECT_NE(general.find("class=\"finding cat-general\""), std::string::npos) << general;
  EXPECT_NE(general.find(">Allgemein</span>"), std::string::npos) << general;
}

TEST(SourceLogLink, LinksTheLogFileWhereItLies) {
  struct Case {
    std::string relpath;
    std::optional<LogFileLink> link;
    std::string_view prefix;
    std::string_view label;
    std::string expected;
  };
  // A relative href gets the prefix, one with a scheme does not. The text shown is the label, the
  // link's name or, with both empty, the file name from relpath. Without a link the escaped file
  // name stands alone.
  const Case cases[] = {
      {"a\\b.log", LogFileLink{"file:///C:/a/b%20c.log", "b c.log", "a\\b.log"}, "../", "",
       R"(<a class="source-link" href="file:///C:/a/b%20c.log">b c.log</a>)"},
      {"a\\b.log", LogFileLink{"source-logs/b.log", "", "a\\b.log"}, "../../", "",
       R"(<a class="source-link" href="../../source-logs/b.log">b.log</a>)"},
      {"a\\b.log", LogFileLink{"https://x/?a=1&b=2", "", "a\\b.log"}, "../", "Open",
       R"(<a class="source-link" href="https://x/?a=1&amp;b=2">Open</a>)"},
      {"a\\<b>.log", std::nullopt, "../", "", "&lt;b&gt;.log"},
  };
  for (const Case& c : cases) {
    Report report;
    report.relpath = c.relpath;
    report.log_file = c.link;
    EXPECT_EQ(source_log_link(report, c.prefix, c.label), c.expected) << c.expected;
  }
}

TEST(LocalSearchBox, CarriesTheSearchHooks) {
  // The label's "for" and the input's id must stay equal, or the label no longer belongs to the
  // field.
  EXPECT_EQ(local_search_box("en"),
            "<section class=\"search-box\"><label class=\"small\" for=\"localSearchInput\">"
            "Search this table</label><input id=\"localSearchInput\" type=\"search\" "
            "placeholder=\"Enter search term\" autocomplete=\"off\"></section>");
}

}  // namespace
}  // namespace kessalo
