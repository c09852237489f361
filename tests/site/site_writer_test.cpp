/*
 * Runs write_report_site into a temporary folder and reads the written files back. The first test
 * follows the order of a run: remove the old copied logs, link the log files, then write the site
 * from the reports and their nights. It checks what is cleaned up, what is kept and how the two
 * languages agree. The others cover the encoding of file links, a run without logs, and log texts
 * that look like markup. Pages use the platform's line break, so expected texts of several lines
 * are built with it.
 */
#include "site/site_writer.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/categories.h"
#include "platform/platform.h"
#include "site/source_links.h"
#include "site_fixture.h"
#include "test_support.h"

namespace kessalo {
namespace {

namespace fs = std::filesystem;
using testing::count_of;
using testing::kCamera;
using testing::LogSpec;
using testing::make_report;
using testing::read_file;
using testing::ScopedTempDir;
using testing::slice;
using testing::write_file;

// The file names are the same below "de" and "en", so one list serves both folders.
constexpr std::string_view kPages[] = {"index.html",        "befunde.html",  "logs.html",
                                       "empfehlungen.html", "duplikate.html", "spalten.html"};
constexpr std::string_view kLanguages[] = {"de", "en"};

// Used inside EXPECT_TRUE, so a failure prints the streamed label or a slice of the page and not
// the whole page.
bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A report whose log file exists below `root`.
Report report_on_disk(const fs::path& root, const LogSpec& spec) {
  // relpath is written with backslashes, which are ordinary characters in file names outside
  // Windows. They become slashes for the file on disk only; the report keeps its relpath, which
  // the pages show as data-log-id.
  std::string native = spec.relpath;
  std::replace(native.begin(), native.end(), '\\', '/');
  const fs::path file = root / platform::path_from_text(native);
  write_file(file, "2024-01-15T21:03:44.1234|INFO|x|y|1|start\n");
  Report report = make_report(spec);
  // make_report fills in a fixed path below C:\NINA\Logs. It is replaced by the place of the file
  // just written, so that link_log_files has a real file to link.
  report.path = platform::path_text(file);
  return report;
}

std::string today() {
  const std::tm now = platform::local_time(std::time(nullptr));
  // tm_year counts from 1900 and tm_mon from 0: January 2024 is held as 124 and 0 and gives
  // "2024-01".
  return fmt::format("{:04}-{:02}-{:02}", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

TEST(WriteReportSite, LaysOutBothLanguagesAndCleansLeftOvers) {
  ScopedTempDir temp;
  const fs::path logs = temp / "logs";
  const fs::path out = temp / "out" / "report";
  write_file(out / "source-logs" / "old.log", "copied by an older version");
  // The search page of an earlier version goes; a page of that name that
  // someone else put there stays, and so do temporary files of names the
  // site does not write.
  write_file(out / "de" / "suche.html",
             "<!doctype html>\n<html lang=\"de\">\n<head><meta charset=\"utf-8\"><title>NINA "
             "Logauswertung - Suche</title>");
  write_file(out / "en" / "suche.html", "<!doctype html><title>my own search</title>");
  // No report of this run belongs to this page, and it must still be there afterwards: a detail
  // page outlives its log.
  write_file(out / "de" / "logs" / "gone.html", "page of a log that has vanished");
  // The ending of a temporary file: 16 hexadecimal digits between dots, then "tmp". Of the names
  // below, the first four have the form of pages the site writes, including numbered parts of long
  // ones, and go; the last three do not and stay.
  const std::string marker = ".0123456789abcdef.tmp";
  for (const std::string file : {"de/befunde.html", "en/belichtungen--seite-002.html",
                                 "de/logs/x.html", "de/logs/x--abschnitt-003.html",
                                 "de/notes.html", "de/logs/mine.html", "en/x.txt"}) {
    write_file(out / (file + marker), "left over");
  }

  // Two logs share the name x.log, and the older one comes first in the list, so the slugs checked
  // below cannot simply follow the list order. The third is a duplicate with the oldest date.
  std::vector<Report> reports = {
      report_on_disk(logs, {.relpath = "NINA\\x.log", .first_timestamp = "2024-01-15T21:00:00",
                            .errors = 2, .categories = {{std::string(kCamera), 2}}}),
      report_on_disk(logs, {.relpath = "Other\\x.log", .first_timestamp = "2024-01-16T21:00:00",
                            .warnings = 1}),
      make_report({.relpath = "Vanished\\y.log", .first_timestamp = "2023-12-01T21:00:00",
                   .errors = 1, .duplicate = true, .duplicate_of = "NINA\\x.log"}),
  };
  // No file is written at this path. The log has vanished, but its folder still belongs in
  // log-ordner.txt.
  reports[2].path = platform::path_text(logs / "Vanished" / "y.log");

  // As the run does before the site.
  EXPECT_EQ(remove_copied_logs_folder(out, fs::canonical(logs), reports), "");
  // The links are stored in the reports, so this has to happen before the pages are written from
  // them.
  link_log_files(reports);
  const fs::path start = write_report_site(reports, build_nights(reports), out);

  EXPECT_EQ(start, out / "index.html");
  // The start page forwards to the German overview after 0 seconds; the two links remain for
  // browsers that do not follow the refresh. It has no line breaks, so the text is the same on
  // each platform.
  EXPECT_EQ(read_file(start),
            "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" "
            "content=\"0; url=de/index.html\"><title>Kessalo</title></head><body><p><a "
            "href=\"de/index.html\">Deutsch</a> \u00b7 <a href=\"en/index.html\">English</a></p>"
            "</body></html>");
  // Despite its name this is the platform's line break, which is CR LF on Windows.
  const std::string lf(platform::line_break());
  // One folder per line, the last line ended as well, and the vanished log's folder among them.
  EXPECT_EQ(read_file(out / "log-ordner.txt"),
            platform::path_text(logs / "NINA") + lf + platform::path_text(logs / "Other") + lf +
                platform::path_text(logs / "Vanished") + lf);
  EXPECT_FALSE(fs::exists(out / "source-logs"));
  EXPECT_TRUE(fs::exists(out / "de" / "logs" / "gone.html"));
  // The German page began like one the site had written, title included, and is gone; the English
  // one had a foreign title and keeps its text.
  EXPECT_FALSE(fs::exists(out / "de" / "suche.html"));
  EXPECT_EQ(read_file(out / "en" / "suche.html"), "<!doctype html><title>my own search</title>");
  for (const std::string file : {"de/befunde.html", "en/belichtungen--seite-002.html",
                                 "de/logs/x.html", "de/logs/x--abschnitt-003.html"}) {
    EXPECT_FALSE(fs::exists(out / (file + marker))) << file;
  }
  for (const std::string file : {"de/notes.html", "de/logs/mine.html", "en/x.txt"}) {
    EXPECT_TRUE(fs::exists(out / (file + marker))) << file;
  }
  for (std::string_view lang : kLanguages) {
    EXPECT_TRUE(fs::is_directory(out / lang / "logs")) << lang;
    for (std::string_view page : kPages) {
      const std::string text = read_file(out / lang / page);
      EXPECT_TRUE(text.starts_with("<!doctype html>" + lf + "<html lang=\"" + std::string(lang) + "\">"))
          << lang << "/" << page;
      // Nothing follows the closing tags, not even a line break.
      EXPECT_TRUE(text.ends_with("</script></body></html>")) << lang << "/" << page;
      // The site's range includes the duplicate's older date.
      EXPECT_TRUE(contains(text, "const SITE_MIN_DATE = \"2023-12-01\";" + lf +
                                     "const SITE_MAX_DATE = \"2024-01-16\";"))
          << lang << "/" << page;
    }
  }

  // The newer of the two x.log keeps the plain name, in both languages; the
  // duplicate has no detail page and links nowhere.
  for (std::string_view lang : kLanguages) {
    const std::string page = read_file(out / lang / "logs.html");
    EXPECT_TRUE(contains(page, "<td><a href=\"logs/x.html\">x.log</a></td>"))
        << lang << "\n" << slice(page, "data-log-id=\"Other\\x.log\"", "</tr>");
    // Slicing from the row's own data-log-id keeps the link of the other x.log from passing for
    // this one.
    EXPECT_TRUE(contains(slice(page, "data-log-id=\"NINA\\x.log\"", "</tr>"),
                         "<a href=\"logs/x-2.html\">x.log</a>"))
        << lang;
    EXPECT_TRUE(contains(slice(page, "data-log-id=\"Vanished\\y.log\"", "</tr>"),
                         "<td>y.log</td><td>y.log</td>"))
        << lang;
  }

  // Log file links stay on the run's reports; rows never reach them.
  ASSERT_TRUE(reports[0].log_file);
  // The index also shows that writing the site left the order of the caller's reports alone,
  // although the slugs go to the newest log first.
  EXPECT_EQ(reports[0].log_file->relpath, "NINA\\x.log");
  EXPECT_FALSE(reports[2].log_file);
  for (const Report& report : reports) EXPECT_TRUE(report.entries.empty()) << report.relpath;

  // One timeline event per non-duplicate log with problems, in list order.
  const std::string overview = read_file(out / "en" / "index.html");
  // The "errors" of an event include warnings: the second log has no error and one warning and
  // still counts 1. The duplicate has an error but no event. Four backslashes in this literal are
  // two in the page, which JavaScript reads as one.
  EXPECT_TRUE(contains(overview,
                       "const TIMELINE_EVENTS = [{\"date\":\"2024-01-15\",\"name\":\"x.log\","
                       "\"errors\":2,\"log_id\":\"NINA\\\\x.log\"},{\"date\":\"2024-01-16\","
                       "\"name\":\"x.log\",\"errors\":1,\"log_id\":\"Other\\\\x.log\"}];"));
}

TEST(WriteReportSite, LinksLogFilesByFileUriWithEncodedBlanksAndUmlauts) {
  ScopedTempDir temp;
  // The name holds a blank in both folder and file and an umlaut in the folder. In the link the
  // blank becomes %20 and "ä" its two UTF-8 bytes, %C3%A4; the visible name stays unencoded.
  std::vector<Report> reports = {report_on_disk(
      temp / "logs", {.relpath = "Nächte 2024\\x y.log", .first_timestamp = "2024-01-15T21:00:00"})};
  link_log_files(reports);
  write_report_site(reports, {}, temp / "out");
  const std::string page = read_file(temp / "out" / "de" / "logs.html");
  // The temporary folder's own name holds neither a blank nor an umlaut, so
  // only the log's folder and file name are encoded.
  const std::string root = fs::canonical(temp / "logs").generic_string();
  // A file URI has three slashes before the path. A root such as /tmp/x brings the third itself,
  // while C:/x needs it added.
  const std::string expected = "<a class=\"source-link\" href=\"file://" +
                               std::string(root.starts_with('/') ? "" : "/") + root +
                               "/N%C3%A4chte%202024/x%20y.log\">x y.log</a>";
  EXPECT_TRUE(contains(page, expected))
      << slice(page, "source-link", "</a>");
}

TEST(WriteReportSite, EmptyRunUsesTodayAndShowsEmptyTables) {
  ScopedTempDir temp;
  std::vector<Report> reports;
  write_report_site(reports, {}, temp.path());
  EXPECT_EQ(read_file(temp / "log-ordner.txt"), "");
  // With no log to take dates from, the site's range falls back to the current day, in local time.
  const std::string day = today();
  const std::string lf(platform::line_break());
  for (std::string_view lang : kLanguages) {
    for (std::string_view name : kPages) {
      const std::string page = read_file(temp / lang / name);
      EXPECT_TRUE(contains(page, "const TIMELINE_EVENTS = [];" + lf + "const LOG_SUMMARY = [];"))
          << lang << "/" << name;
      EXPECT_TRUE(contains(page, "<span>" + day + "</span>")) << lang << "/" << name;
      // The empty folder list still gives the folder tool with an empty box.
      EXPECT_TRUE(contains(page, "title=\"" + std::string(lang == "de" ? "Ordner mit gefundenen Logs"
                                                                        : "Folders containing logs") +
                                     "\"></span></span>"))
          << lang << "/" << name;
    }
  }
  // The folder has to exist as well, since is_empty throws for a missing path.
  EXPECT_TRUE(fs::is_empty(temp / "de" / "logs"));
}

// Nothing a log holds may become markup or script on any page.
TEST(WriteReportSite, LogTextsStayTextOnEveryPage) {
  ScopedTempDir temp;
  // The text tries several ways out: its own script element, a closing script tag, and a quote
  // with ">" that would end an attribute. The numbers in the alerts tell the sources apart; 3
  // comes from the file name only.
  const std::string evil_line = "<script>alert(1)</script>\"><img src=x onerror=alert(2)>";
  const std::string evil_name = "<img src=y onerror=alert(3)>.log";
  // No files are written for these reports, since Windows does not allow "<" or ">" in file names.
  // The text enters as category name, example message and duplicate_of, and the markup name as
  // relpath.
  std::vector<Report> reports = {
      make_report({.relpath = evil_name, .first_timestamp = "2024-01-15T21:00:00", .errors = 1,
                   .categories = {{evil_line, 1}, {std::string(kCamera), 1}},
                   .example = evil_line}),
      make_report({.relpath = "copy\\" + evil_name, .first_timestamp = "2024-01-15T21:00:00",
                   .errors = 1, .duplicate = true, .duplicate_of = evil_line}),
  };
  // LogSpec has no field for the group, so the value set by make_report is replaced here.
  reports[0].group = evil_line;
  write_report_site(reports, {}, temp.path());

  for (std::string_view lang : kLanguages) {
    for (std::string_view name : kPages) {
      const std::string page = read_file(temp / lang / name);
      const std::string label = fmt::format("{}/{}", lang, name);
      // Each page has one script element of its own. A second opening or closing tag could only
      // come from the log texts, and the same holds for an image tag, of which the pages have
      // none.
      EXPECT_EQ(count_of(page, "<script"), 1u) << label;
      EXPECT_EQ(count_of(page, "</script"), 1u) << label;
      EXPECT_EQ(count_of(page, "<img"), 0u) << label;
      EXPECT_FALSE(contains(page, "\"><img")) << label;
    }
  }
  // Angle brackets and quotes become entities and the rest stays, so a reader still sees the log's
  // exact words.
  const std::string escaped_line =
      "&lt;script&gt;alert(1)&lt;/script&gt;&quot;&gt;&lt;img src=x onerror=alert(2)&gt;";
  // The findings page shows the example, the logs page the log's group and
  // name, the duplicates page the path and original; the overview counts
  // the unknown category name as the general category.
  EXPECT_TRUE(contains(read_file(temp / "de" / "befunde.html"), "<td>" + escaped_line + "</td>"));
  EXPECT_TRUE(contains(read_file(temp / "en" / "index.html"),
                       fmt::format("data-category=\"{}\"", category_row(Category::general).name)));
  const std::string logs = read_file(temp / "en" / "logs.html");
  EXPECT_TRUE(contains(logs, "<td>" + escaped_line + "</td>"));
  EXPECT_TRUE(contains(logs, "data-log-id=\"&lt;img src=y onerror=alert(3)&gt;.log\""));
  EXPECT_TRUE(contains(read_file(temp / "de" / "duplikate.html"),
                       "<td class=\"path\">" + escaped_line + "</td>"));
  // Inside a script element entities are not decoded, so here "<" is written as a JavaScript
  // escape and ">" stays as it is. The same name appears with entities in the attribute checked
  // above.
  EXPECT_TRUE(contains(read_file(temp / "de" / "index.html"),
                       "\"name\":\"\\u003cimg src=y onerror=alert(3)>.log\""));
}

}  // namespace
}  // namespace kessalo
