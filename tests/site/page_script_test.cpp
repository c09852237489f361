/*
 * Checks the JavaScript that the pages carry. script_json and json_clean prepare single values,
 * log_summary_for turns reports into a list of logs, and make_script writes the event and log
 * lists, the date range and the messages as constants in front of SCRIPT_BEHAVIOUR. Both lists
 * pass through script_data first. The whole script is compared as text, so a changed order of
 * constants or keys fails too.
 */
#include "site/page_script.h"

#include "site/script_data.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "site/site_assets.h"
#include "site_fixture.h"

namespace kessalo {
namespace {

using testing::count_of;
using testing::kCamera;
using testing::kGuider;
using testing::LogSpec;
using testing::make_report;
using testing::link_to;

// "ä" whose UTF-8 was once read as Windows-1252.
constexpr std::string_view kBrokenUmlaut = "Ger\xC3\x83\xC2\xA4t";

// An HTML parser ends a script element at "</script" even inside a string, so "<" is written as an
// escape while ">" can stay. The two separators end a line inside string literals for older
// JavaScript engines.
TEST(ScriptJson, RepairsTextAndKeepsLessThanAndLineSeparatorsOut) {
  struct Case {
    std::string_view text;
    std::string_view literal;
  };
  const Case cases[] = {
      {"</script><b>", R"("\u003c/script>\u003cb>")"},
      {"<!-- x -->", R"("\u003c!-- x -->")"},
      {kBrokenUmlaut, "\"Gerät\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      // The neighbours of the separators in UTF-8 stay as they are.
      {"\u2027\u202A\u20AC", "\"\u2027\u202A\u20AC\""},
  };
  for (const Case& c : cases) EXPECT_EQ(script_json(c.text), c.literal) << c.text;
}

TEST(JsonClean, RepairsTextsAndKeysAtEveryDepth) {
  // The broken text is both key and value here; the number, the boolean and null must come through
  // unchanged.
  const Json value{{std::string(kBrokenUmlaut), Json::array({std::string(kBrokenUmlaut), 3, true,
                                                             nullptr})}};
  EXPECT_EQ(json_clean(value), (Json{{"Gerät", Json::array({"Gerät", 3, true, nullptr})}}));
}

TEST(LogSummary, OneObjectPerLogNewestDateAndNameFirst) {
  std::vector<Report> reports = {
      make_report({.relpath = "Logs\\b.log", .first_timestamp = "2024-01-15T21:00:00",
                   .errors = 2, .warnings = 1, .hints = 4,
                   .categories = {{std::string(kCamera), 2}, {"Leer", 0}}}),
      make_report({.relpath = "Logs\\a.log", .first_timestamp = "2024-01-16T20:00:00"}),
      make_report({.relpath = "Other\\c.log", .first_timestamp = "2024-01-15T23:00:00"}),
  };
  // The summary takes source_href from the report, so the link has to be set before
  // log_summary_for runs.
  link_to(reports[0], "file:///C:/NINA/Logs/b.log");
  const std::vector<const Report*> pointers = {&reports[0], &reports[1], &reports[2]};
  const Json summary = log_summary_for(pointers);

  ASSERT_EQ(summary.size(), 3u);
  // a.log has the newest day. b.log and c.log share theirs, and c.log, later in both time and
  // name, comes first.
  EXPECT_EQ(summary[0]["name"], "a.log");
  EXPECT_EQ(summary[1]["name"], "c.log");
  // The category "Leer" with its count of 0 does not appear, and the date is just the day of the
  // first timestamp.
  EXPECT_EQ(summary[2],
            (Json{{"id", "Logs\\b.log"},
                  {"name", "b.log"},
                  {"relpath", "Logs\\b.log"},
                  {"date", "2024-01-15"},
                  {"errors", 2},
                  {"warnings", 1},
                  {"hints", 4},
                  {"source_href", "file:///C:/NINA/Logs/b.log"},
                  {"categories", Json{{std::string(kCamera), 2}}}}));
  // A log without a link still has the key, with an empty text.
  EXPECT_EQ(summary[0]["source_href"], "");
}

TEST(MakeScript, DeclaresTheDataConstantsInOrderBeforeTheBehaviour) {
  const Json events = Json::array({Json{{"date", "2024-01-15"},
                                        {"name", "</script><script>alert(1)</script>"},
                                        {"errors", 3},
                                        {"log_id", "x"}}});
  const Json summary = Json::array({Json{{"id", "x"}, {"categories", Json{{kGuider, 1}}}}});
  const std::string script = make_script("de", script_data(events), "2024-01-01", "2024-02-01", script_data(summary));

  // The script begins with an empty line. SEARCH_INDEX is declared though no argument fills it,
  // and both dates appear again inside badRange.
  const std::vector<std::string> lines = {
      "",
      "const TIMELINE_EVENTS = [{\"date\":\"2024-01-15\",\"name\":\"\\u003c/script>\\u003cscript>"
      "alert(1)\\u003c/script>\",\"errors\":3,\"log_id\":\"x\"}];",
      "const LOG_SUMMARY = [{\"id\":\"x\",\"categories\":{\"PHD2/Guider nicht erreichbar\":1}}];",
      "const SEARCH_INDEX = [];",
      "const SITE_MIN_DATE = \"2024-01-01\";",
      "const SITE_MAX_DATE = \"2024-02-01\";",
      "const TXT = {",
      "  badFrom: \"Das Von-Datum ist ungültig. Bitte im Format JJJJ-MM-TT eingeben.\",",
      "  badTo: \"Das Bis-Datum ist ungültig. Bitte im Format JJJJ-MM-TT eingeben.\",",
      "  badOrder: \"Der Zeitraum ist ungültig: Von-Datum liegt nach dem Bis-Datum.\",",
      "  badRange: \"Der Zeitraum liegt außerhalb der vorhandenen Logs. 2024-01-01 - "
      "2024-02-01\",",
      "  noErrors: \"Keine Fehler im gewählten Zeitraum\",",
      "  searchResults: \"Treffer\"",
      "};",
  };
  std::string expected;
  for (const std::string& line : lines) expected += line + "\n";
  EXPECT_EQ(script, expected + std::string(SCRIPT_BEHAVIOUR));
  // SCRIPT_BEHAVIOUR is counted too: a closing tag anywhere in the script would end the element
  // early.
  EXPECT_EQ(count_of(script, "</script"), 0u);
}

TEST(MakeScript, NoDataTextEndsTheScriptOrALineOfIt) {
  const std::string hostile = "</script><!--\u2028\u2029";
  const Json events = Json::array({Json{{"name", hostile}, {"log_id", hostile}}});
  const Json summary = Json::array({Json{{"id", hostile}, {"categories", Json{{hostile, 1}}}}});
  const std::string script = make_script("en", script_data(events), hostile, hostile, script_data(summary));
  // The behaviour is cut off the end because its code may use "<" as an operator. The hostile text
  // went in as a value, as a category key and as both dates.
  const std::string data = script.substr(0, script.size() - SCRIPT_BEHAVIOUR.size());
  for (std::string_view mark : {"<", "\u2028", "\u2029"}) {
    EXPECT_EQ(count_of(data, mark), 0u) << mark;
  }
}

TEST(MakeScript, EnglishMessagesAndEmptyLists) {
  const std::string script =
      make_script("en", NO_SCRIPT_DATA, "2024-01-01", "2024-01-01", NO_SCRIPT_DATA);
  // Without data both constants are still declared, as empty lists.
  EXPECT_NE(script.find("const TIMELINE_EVENTS = [];\nconst LOG_SUMMARY = [];\n"),
            std::string::npos);
  EXPECT_NE(script.find("  badRange: \"The range is outside the available logs. 2024-01-01 - "
                        "2024-01-01\",\n"),
            std::string::npos);
  EXPECT_NE(script.find("  searchResults: \"Results\"\n"), std::string::npos);
}

}  // namespace
}  // namespace kessalo
