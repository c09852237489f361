/*
 * Checks the figures drawn from the reports of logs: date, time and identifier of a log, its
 * counts and status, the order of logs, the marking of duplicates and the totals per category.
 * Apart from the duplicate tests, the inputs are mainly JSON read by report_from_json, so odd
 * stored values take the same way as real ones. newest_first and category_stats return pointers
 * into the given list, which must outlive them. mark_duplicates changes its list in place, and the
 * is_duplicate mark it sets outranks every other status and keeps a log out of the category
 * totals.
 */
#include "report/report_figures.h"

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/categories.h"
#include "base/text.h"
#include "report/report_json.h"

namespace kessalo {
namespace {

// These names are the keys of category_counts, and the status rules match them by their exact
// text. If a category is renamed, its constant here has to follow, or its cases fall through to a
// later rule.
constexpr std::string_view kProfile = "NINA-Profil beschädigt oder unvollständig";
constexpr std::string_view kCamera = "Kamera nicht verbunden oder Belichtung fehlgeschlagen";
constexpr std::string_view kDevice = "Geräteprofil oder Filterrad-Konfiguration fehlerhaft";
constexpr std::string_view kPlatesolve = "Platesolving fehlgeschlagen";
constexpr std::string_view kSequence = "Sequenzschritt fehlgeschlagen";
// No status rule names this category, so a log with it alone is judged by its levels and hints.
constexpr std::string_view kGuider = "PHD2/Guider nicht erreichbar";
// The device category as it reads after its UTF-8 was taken for
// Windows-1252 ("ä" as "Ã¤").
constexpr std::string_view kDeviceDoublyEncoded =
    "Ger\xC3\x83\xC2\xA4teprofil oder Filterrad-Konfiguration fehlerhaft";

// Reports written as the analysis file would store them.
std::vector<Report> reports_of(const std::vector<Json>& stored) {
  std::vector<Report> reports;
  for (const Json& report : stored) reports.push_back(report_from_json(report));
  return reports;
}

TEST(ReportFigures, DateAndTimeValues) {
  struct Case {
    Json report;
    std::string_view date;
  };
  // The first line's date wins over the date in session_date, and that over mtime. A date such as
  // 0001-01-01 or month 13 gives way to session_date, but 0001-01-01 is still shown when there is
  // nothing else. A null counts as missing.
  const Case cases[] = {
      {{{"first_timestamp", "2024-03-01T20:00:00.1234"}, {"session_date", "2024-02-29"}},
       "2024-03-01"},
      {{{"first_timestamp", ""}, {"session_date", "2024-03-02"}, {"mtime", "2024-04-01T10:00:00"}},
       "2024-03-02"},
      {{{"mtime", "2024-03-03T10:00:00"}}, "2024-03-03"},
      // Impossible days in the lines give way to the name's date, if any.
      {{{"first_timestamp", "0001-01-01T00:00:00.0000"}, {"session_date", "2024-01-15"}},
       "2024-01-15"},
      {{{"first_timestamp", "2024-13-45T21:00:00.0000"}, {"session_date", "2024-01-15"}},
       "2024-01-15"},
      {{{"first_timestamp", "0001-01-01T00:00:00.0000"}}, "0001-01-01"},
      {{{"first_timestamp", nullptr}}, ""},
      {Json::object(), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(date_value(report_from_json(c.report)), c.date) << "report: " << c.report.dump();
  }

  // The time is what follows the "T", without the fraction: 20:01:02.3456 gives 20:01:02. A time
  // without seconds stays short, and a blank in place of the "T" gives no time at all.
  const std::pair<std::string_view, std::string_view> times[] = {
      {"2024-03-01T20:01:02.3456", "20:01:02"},
      {"2024-03-01T20:01", "20:01"},
      {"2024-03-01 20:01:02", ""},
      {"", ""},
  };
  for (const auto& [timestamp, time] : times) {
    EXPECT_EQ(time_value_from_ts(timestamp), time) << "timestamp: " << timestamp;
  }
}

TEST(ReportFigures, ReportIdentifier) {
  struct Case {
    Json report;
    std::string_view id;
  };
  // A relpath is used whole, with its folders. Without one, the last part of the path serves,
  // whether it is divided by slashes, backslashes or both, and "log" stands in when that is empty
  // too.
  const Case cases[] = {
      {{{"relpath", "2024\\a.log"}, {"path", "C:\\logs\\2024\\a.log"}}, "2024\\a.log"},
      {{{"relpath", ""}, {"path", "C:\\logs\\2024\\b.log"}}, "b.log"},
      {{{"path", "/home/x/logs/c.log"}}, "c.log"},
      {{{"path", "C:\\logs/mixed\\d.log"}}, "d.log"},
      {{{"path", "e.log"}}, "e.log"},
      {{{"path", ""}}, "log"},
      {Json::object(), "log"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(report_id(report_from_json(c.report)), c.id) << "report: " << c.report.dump();
  }
}

TEST(ReportFigures, NewestFirstIsAStableDescendingSort) {
  // Logs without a first timestamp are placed by session_date or mtime, so 2024-02-15 stands
  // between 2024-02-01 and 2024-03-01. With equal starts the last timestamp decides, which puts
  // later-end first. A log without any date goes last.
  const std::vector<Report> reports = reports_of({
      {{"relpath", "old"}, {"first_timestamp", "2024-01-01T20:00:00"}},
      {{"relpath", "session-only"}, {"session_date", "2024-02-01"}},
      {{"relpath", "same-a"}, {"first_timestamp", "2024-03-01T20:00:00"}},
      {{"relpath", "mtime-only"}, {"mtime", "2024-02-15T08:00:00"}},
      // A prefix sorts before the longer text, so the date alone is older.
      {{"relpath", "prefix"}, {"first_timestamp", "2024-03-01"}},
      {{"relpath", "later-end"},
       {"first_timestamp", "2024-03-01T20:00:00"},
       {"last_timestamp", "2024-03-02T04:00:00"}},
      {{"relpath", "same-a"}, {"first_timestamp", "2024-03-01T20:00:00"}, {"tag", "second"}},
      {{"relpath", "none"}},
  });
  // The result points into reports, so that list must not grow or go away while sorted is in use.
  std::vector<const Report*> sorted = newest_first(reports);
  std::vector<std::string> order;
  for (const Report* report : sorted) order.push_back(report_id(*report));
  EXPECT_EQ(order, (std::vector<std::string>{"later-end", "same-a", "same-a", "prefix",
                                             "mtime-only", "session-only", "old", "none"}));
  // Equal keys keep the input order.
  EXPECT_EQ(sorted[1], &reports[2]);
  // The two same-a logs have the same identifier, so only their addresses show that neither
  // overtook the other.
  EXPECT_EQ(sorted[2], &reports[6]);
  EXPECT_EQ(reports[0].relpath, "old") << "the list itself stays as it was";
}

// --- Counts and status -----------------------------------------------------

TEST(ReportFigures, CountsAddUpTheirLevels) {
  // Errors are ERROR, FATAL and CRITICAL, 2 + 1 + 1 = 4; warnings are WARNING and WARN, 3 + 1 = 4.
  // Hints come from info_problem_total alone, and the 50 INFO lines count nowhere.
  const Json report = {
      {"level_counts",
       {{"INFO", 50}, {"ERROR", 2}, {"FATAL", 1}, {"CRITICAL", 1}, {"WARNING", 3}, {"WARN", 1}}},
      {"info_problem_total", 4}};
  const LogCounts counts = counts_for(report_from_json(report));
  EXPECT_EQ(counts.errors, 4);
  EXPECT_EQ(counts.warnings, 4);
  EXPECT_EQ(counts.hints, 4);
  const LogCounts empty = counts_for(Report{});
  EXPECT_EQ(empty.errors + empty.warnings + empty.hints, 0);
}

TEST(ReportFigures, StatusTakesTheFirstRuleThatApplies) {
  // Builds a stored report with only the values that the status depends on. Levels and hints
  // default to none, so a case with categories alone shows the effect of the category rules.
  const auto with_categories = [](Json categories, Json levels = Json::object(),
                                  int hints = 0) {
    return Json{{"level_counts", levels},
                {"category_counts", categories},
                {"info_problem_total", hints}};
  };
  Json duplicate = with_categories({{kProfile, 1}}, {{"ERROR", 1}});
  duplicate["is_duplicate"] = true;
  // The stored status says that nothing was found; it must be ignored, since the status is worked
  // out anew from the other values.
  Json unreadable = Json::object();
  unreadable["unreadable"] = "PermissionError: Permission denied";
  unreadable["status"] = "Ohne Befund";
  Json failed_midway = with_categories({{kProfile, 1}}, {{"ERROR", 2}});
  failed_midway["unreadable"] = "OSError: read failed";
  // Copied after the unreadable mark was set, so it carries both marks and shows which of them
  // wins.
  Json unreadable_duplicate = failed_midway;
  unreadable_duplicate["is_duplicate"] = true;

  struct Case {
    std::string_view name;
    Json report;
    std::string_view word;
    std::string_view status_class;
  };
  // Several cases satisfy more than one rule on purpose: the device case also has an error, the
  // error case a warning and the warning case a hint. The order of the rules decides and not the
  // size of the counts, as four device problems still give way to one camera problem. A category
  // counted 0 does not apply.
  const Case cases[] = {
      {"duplicate with profile problem", duplicate, "Duplikat", "niedrig"},
      {"profile before camera",
       with_categories({{kCamera, 1}, {kProfile, 1}}), "Profilproblem", "hoch"},
      {"camera before device", with_categories({{kDevice, 4}, {kCamera, 1}}),
       "Kamera/Belichtung", "hoch"},
      // Plate solving comes before the camera in the rule order, not here.
      {"camera before plate solving", with_categories({{kPlatesolve, 1}, {kCamera, 1}}),
       "Kamera/Belichtung", "hoch"},
      {"device", with_categories({{kDevice, 1}}, {{"ERROR", 1}}), "Geräteprofil", "hoch"},
      {"plate solving hints only", with_categories({{kPlatesolve, 2}}, {}, 2),
       "Sequenz/Platesolve", "hoch"},
      {"sequence", with_categories({{kSequence, 1}}), "Sequenz/Platesolve", "hoch"},
      {"doubly encoded device name is not matched",
       with_categories({{kDeviceDoublyEncoded, 1}}), "Ohne Befund", "ok"},
      {"category counted 0", with_categories({{kProfile, 0}}), "Ohne Befund", "ok"},
      {"errors", with_categories({{kGuider, 1}}, {{"FATAL", 1}, {"WARN", 1}}), "Fehler",
       "mittel"},
      {"warnings", with_categories({}, {{"WARNING", 1}}, 1), "Warnungen", "niedrig"},
      {"hints of other categories", with_categories({{kGuider, 3}}, {}, 3), "Hinweise",
       "niedrig"},
      {"unreadable log, whatever its stored status", unreadable, "Nicht lesbar", "hoch"},
      {"failed midway, before its categories", failed_midway, "Nicht lesbar", "hoch"},
      {"unreadable duplicate", unreadable_duplicate, "Duplikat", "niedrig"},
  };
  for (const Case& c : cases) {
    const StatusPair status = status_for(report_from_json(c.report));
    EXPECT_EQ(status.word, c.word) << c.name;
    EXPECT_EQ(status.status_class, c.status_class) << c.name;
  }
}

// --- Duplicates ------------------------------------------------------------

Report log_copy(std::string_view relpath, int64_t size = 1000, int64_t lines = 20) {
  // Logs from this helper agree in everything but the path unless told otherwise, so any two of
  // them are copies of each other. Size and line count can be set to 0, which takes a log out of
  // the comparison.
  Report report;
  report.relpath = relpath;
  report.size = size;
  report.line_count = lines;
  report.parsed_records = 18;
  report.first_timestamp = "2024-03-01T20:00:00.0000";
  report.last_timestamp = "2024-03-02T04:00:00.0000";
  report.version = "3.1.2.9001";
  return report;
}

// "-" for a log that counts, else the relpath it duplicates.
std::vector<std::string> duplicate_marks(const std::vector<Report>& reports) {
  std::vector<std::string> marks;
  for (const Report& report : reports) {
    // A duplicate that names no original shows as "?", which no case expects, so it fails the
    // comparison.
    marks.push_back(report.is_duplicate ? report.duplicate_of.value_or("?") : "-");
  }
  return marks;
}

TEST(MarkDuplicates, TheLogWithTheFirstLowerCasedPathCounts) {
  struct Case {
    std::string_view name;
    std::vector<Report> reports;
    std::vector<std::string> marks;
  };
  // A different version alone is enough to make two logs distinct, although their size, lines and
  // times agree.
  Report other_version = log_copy("c\\x.log");
  other_version.version = "3.1.2.9002";
  Report no_relpath = log_copy("");
  // Lower-casing matters in the first case: as bytes "B" sorts before "a", but "a\x.log" comes
  // before "b\x.log" and so counts as the original. The same holds for "Ü" and "ü", where the rest
  // of the path then decides. When the lower-cased paths are equal, the earlier log in the list
  // counts.
  const Case cases[] = {
      {"case ignored", {log_copy("B\\x.log"), log_copy("a\\x.log")}, {"a\\x.log", "-"}},
      {"case ignored, other input order",
       {log_copy("a\\x.log"), log_copy("B\\x.log")},
       {"-", "a\\x.log"}},
      {"Unicode lower-casing", {log_copy("Ü\\x.log"), log_copy("ü\\a.log")}, {"ü\\a.log", "-"}},
      {"equal lower-cased paths keep input order",
       {log_copy("X.log"), log_copy("x.log")},
       {"-", "X.log"}},
      {"three copies",
       {log_copy("c.log"), log_copy("a.log"), log_copy("b.log")},
       {"a.log", "-", "a.log"}},
      {"one differing value", {log_copy("a.log"), other_version}, {"-", "-"}},
      {"size 0 never counts as a copy",
       {log_copy("a.log", 0), log_copy("b.log", 0)},
       {"-", "-"}},
      {"no lines never count as a copy",
       {log_copy("a.log", 1000, 0), log_copy("b.log", 1000, 0)},
       {"-", "-"}},
      // A missing path sorts first, and its copies name it by empty text.
      {"original without relpath", {log_copy("a.log"), no_relpath}, {"", "-"}},
  };
  for (const Case& c : cases) {
    // mark_duplicates writes its marks into the list, so each case works on a copy of its constant
    // input.
    std::vector<Report> reports = c.reports;
    mark_duplicates(reports);
    EXPECT_EQ(duplicate_marks(reports), c.marks) << c.name;
    for (const Report& report : reports) {
      if (!report.is_duplicate) {
        EXPECT_FALSE(report.duplicate_of) << c.name;
      }
    }
  }
}

TEST(MarkDuplicates, KeepsTheMarkOfLogsThatTakeNoPart) {
  // A size of 0 keeps this log out of the comparison, so nothing may touch the mark it came with.
  Report marked_before = log_copy("old.log", 0);
  marked_before.is_duplicate = true;
  marked_before.duplicate_of = "older.log";
  // This log does take part but has no copy in the list, so its old mark has to go.
  Report stale = log_copy("stale.log");
  stale.is_duplicate = true;
  stale.duplicate_of = "gone.log";
  std::vector<Report> reports = {marked_before, stale, Report{}};
  mark_duplicates(reports);
  EXPECT_TRUE(reports[0].is_duplicate);
  EXPECT_EQ(reports[0].duplicate_of, "older.log");
  // A log that takes part is marked afresh; its old duplicate_of stays.
  EXPECT_FALSE(reports[1].is_duplicate);
  // Because the old name stays, duplicate_of means something only while is_duplicate is set, and
  // readers must check that first.
  EXPECT_EQ(reports[1].duplicate_of, "gone.log");
  EXPECT_FALSE(reports[2].is_duplicate);
}

// --- Category statistics ---------------------------------------------------

// Names no category has (an older or edited analysis file) count as the
// general category: one statistic for them all, not one for each.
TEST(CategoryStats, OrderedByTotalThenFirstOccurrenceWithoutDuplicates) {
  // Takes the names from the category table itself, so these tests follow when a category is
  // renamed.
  const auto name = [](Category category) { return std::string(category_row(category).name); };
  const std::string cooling = name(Category::cooling);
  std::string cooling_doubly_encoded = cooling;
  // Replaces the two bytes of "ü" with the four that arise when its UTF-8 is taken for
  // Windows-1252 and encoded again. The cooling name must contain an "ü", else find() gives npos
  // and replace() throws.
  cooling_doubly_encoded.replace(cooling.find("\xC3\xBC"), 2, "\xC3\x83\xC2\xBC");
  // General collects 2 from "Alte Kategorie", 1 under its own name and 1 from "<b>Neu</b>", 4 in
  // all. Guider has 2 + 3 = 5; the 100 in copy.log is left out because that log is a duplicate.
  // The sky flats are counted 0 and get no row.
  const std::vector<Report> reports = reports_of({
      {{"relpath", "older.log"},
       {"first_timestamp", "2024-03-01T20:00:00"},
       {"category_counts",
        {{name(Category::guider), 2},
         {name(Category::camera), 3},
         {name(Category::sky_flats), 0},
         {cooling_doubly_encoded, 1},
         {"Alte Kategorie", 2}}}},
      {{"relpath", "copy.log"},
       {"first_timestamp", "2024-03-09T20:00:00"},
       {"is_duplicate", true},
       {"category_counts", {{name(Category::guider), 100}, {name(Category::profile), 50}}}},
      {{"relpath", "newer.log"},
       {"first_timestamp", "2024-03-05T20:00:00"},
       {"category_counts",
        {{name(Category::autofocus), 5},
         {name(Category::guider), 3},
         {cooling, 1},
         {name(Category::general), 1},
         {"<b>Neu</b>", 1}}}},
      {{"relpath", "no-categories.log"}},
  });
  const std::vector<CategoryStat> stats = category_stats(reports);

  std::vector<std::string> names;
  std::vector<int64_t> totals;
  for (const CategoryStat& stat : stats) {
    names.push_back(stat.category);
    totals.push_back(stat.total);
  }
  // Guider and autofocus both total 5, and guider stands first because older.log, the first in the
  // list, already has it. The doubly encoded cooling name is not taken for unknown: it keeps a row
  // of its own, ahead of the correct one for the same reason.
  EXPECT_EQ(names, (std::vector<std::string>{name(Category::guider), name(Category::autofocus),
                                             name(Category::general), name(Category::camera),
                                             cooling_doubly_encoded, cooling}));
  EXPECT_EQ(totals, (std::vector<int64_t>{5, 5, 4, 3, 1, 1}));
  // Logs newest first, pointing into the given list.
  EXPECT_EQ(stats[0].logs, (std::vector<const Report*>{&reports[2], &reports[0]}));
  // Both logs reach the general category, older.log only through a name that no category has.
  EXPECT_EQ(stats[2].logs, (std::vector<const Report*>{&reports[2], &reports[0]}));
  EXPECT_EQ(stats[3].logs, (std::vector<const Report*>{&reports[0]}));
  EXPECT_TRUE(category_stats({}).empty());
}

// Stored counts may be anything: their sum stops at the largest count.
TEST(CategoryStats, UnknownNamesSumWithoutOverflow) {
  // The two unknown names share the general category, and adding their counts plainly would
  // overflow a signed 64-bit number, which is undefined in C++.
  const std::vector<Report> reports = reports_of({
      {{"relpath", "a.log"},
       {"category_counts",
        {{"x", INT64_MAX}, {"y", INT64_MAX}, {std::string(category_row(Category::camera).name), 1}}}},
  });
  const Counter shown = shown_category_counts(reports[0]);
  // The known category beside them keeps its own count of 1.
  EXPECT_EQ(shown.items, (std::vector<std::pair<std::string, int64_t>>{
                             {std::string(category_row(Category::general).name), INT64_MAX},
                             {std::string(category_row(Category::camera).name), 1}}));
}

}  // namespace
}  // namespace kessalo
